// A kit window object that goes while its window still exists takes the window with it, and
// no message of the window reaches the object once the object's own destructor has run; a
// window that goes first leaves its object without one.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <thread>

#include "Window.h"

namespace {

// Counts the messages its map sees; from its destructor on, any message that still reaches it
// is counted as late.
class ProbeWindow : public CWindowImpl<ProbeWindow, CWindow, CWinTraits<WS_POPUP, 0>> {
public:
    static inline int s_messages = 0;
    static inline int s_lateMessages = 0;
    static inline bool s_gone = false;

    ProbeWindow() { s_gone = false; }
    ~ProbeWindow() override { s_gone = true; }

    // Every message, none handled.
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override
    {
        ++(s_gone ? s_lateMessages : s_messages);
        return FALSE;
    }
};

// Where a probe is built and destroyed: the storage stays readable after the destructor, so a
// window left pointing at it shows up as a late message or a pure virtual call, not as a read
// of freed memory.
struct ProbeStorage {
    alignas(ProbeWindow) unsigned char bytes[sizeof(ProbeWindow)];
    ProbeWindow* Make() { return new (bytes) ProbeWindow(); }
};

// A window that outlived its object: cut it loose so that the test can end it safely.
void ForceEnd(HWND hWnd)
{
    if (!::IsWindow(hWnd))
        return;
    ::SetWindowLongPtrW(hWnd, 0, 0);
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(::DefWindowProcW));
    ::DestroyWindow(hWnd);
}

} // namespace

TEST(WindowLifetime, DestroyingTheObjectFirstDestroysItsWindowWithoutCallingBack)
{
    ProbeStorage storage;
    ProbeWindow* probe = storage.Make();
    const HWND hWnd = probe->Create(nullptr);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_GT(ProbeWindow::s_messages, 0) << "creation messages reached the map";
    ProbeWindow::s_lateMessages = 0;

    probe->~ProbeWindow();
    const bool windowLeft = ::IsWindow(hWnd) != FALSE;
    ForceEnd(hWnd);
    EXPECT_FALSE(windowLeft) << "the window outlived its object";
    EXPECT_EQ(ProbeWindow::s_lateMessages, 0);
}

// Destroyed on another thread than its window's: the window cannot be destroyed from there,
// so it is left detached, and what it gets from then on goes to the default procedure.
TEST(WindowLifetime, AnObjectDestroyedOnAnotherThreadLeavesItsWindowDetached)
{
    ProbeStorage storage;
    ProbeWindow* probe = storage.Make();
    HWND hWnd = nullptr;
    HANDLE made = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE objectGone = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool windowLeftOnItsThread = false;
    std::thread owner([&] {
        hWnd = probe->Create(nullptr);
        ::SetEvent(made);
        // Serve the window while the other thread destroys the object and sends to it.
        while (::MsgWaitForMultipleObjects(1, &objectGone, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
        }
        windowLeftOnItsThread = ::IsWindow(hWnd) != FALSE;
        ForceEnd(hWnd);
    });
    ASSERT_EQ(::WaitForSingleObject(made, 30000), WAIT_OBJECT_0);
    ASSERT_NE(hWnd, nullptr);
    ProbeWindow::s_lateMessages = 0;

    probe->~ProbeWindow();
    DWORD_PTR result = 0;
    EXPECT_NE(::SendMessageTimeoutW(hWnd, WM_USER + 5, 0, 0, SMTO_BLOCK, 30000, &result), 0);
    EXPECT_NE(::SendMessageTimeoutW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"still here"), SMTO_BLOCK, 30000,
                                    &result),
              0);
    ::SetEvent(objectGone);
    owner.join();
    ::CloseHandle(made);
    ::CloseHandle(objectGone);

    EXPECT_TRUE(windowLeftOnItsThread);
    EXPECT_EQ(ProbeWindow::s_lateMessages, 0);
}

// Code that asks an object for its window (the frame's view at shutdown, a dialog after it
// closed) must learn that it has none, not get a handle that may already name another window.
TEST(WindowLifetime, AnObjectWhoseWindowWentSaysItHasNone)
{
    struct Way {
        const char* name;
        std::function<void(HWND window, HWND owner)> destroy;
    } ways[] = {
        {"its own DestroyWindow", [](HWND window, HWND) { ::DestroyWindow(window); }},
        {"with its owner", [](HWND, HWND owner) { ::DestroyWindow(owner); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                             nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        ProbeWindow probe;
        const HWND hWnd = probe.Create(owner);
        ASSERT_NE(hWnd, nullptr);
        ASSERT_EQ(probe.m_hWnd, hWnd);

        way.destroy(hWnd, owner);
        EXPECT_FALSE(::IsWindow(hWnd));
        EXPECT_EQ(probe.m_hWnd, nullptr);
        ::DestroyWindow(owner);
    }
}
