// The message loop's filter order, idle rules and exit code, and the module's loop map.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AppModule.h"
#include "MessageLoop.h"

namespace {

// What happened, in order: "m<id>" for a message a filter saw, "idle" for an idle pass, "peek"
// for a look at a waiting message without taking it.
std::vector<std::string> g_events;

struct RecordingFilter : CMessageFilter {
    BOOL consume = FALSE;
    std::string name;
    std::vector<UINT> seen;
    CMessageLoop* removeFromLoop = nullptr; // removes itself on its first message
    explicit RecordingFilter(std::string n = "") : name(std::move(n)) {}
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message < WM_USER + 1000)
            return FALSE;
        seen.push_back(pMsg->message);
        if (!name.empty())
            g_events.push_back(name);
        if (removeFromLoop) {
            removeFromLoop->RemoveMessageFilter(this);
            removeFromLoop = nullptr;
        }
        return consume;
    }
};

struct CountingIdle : CIdleHandler {
    int calls = 0;
    std::string name = "idle";
    BOOL OnIdle() override
    {
        ++calls;
        g_events.push_back(name);
        return TRUE; // ignored by the loop
    }
};

// Records which messages the loop dispatched (thread messages are seen by a filter).
struct MessageLog : CMessageFilter {
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        g_events.push_back("m" + std::to_string(pMsg->message));
        return FALSE;
    }
};

// A window that counts what gets dispatched to it.
struct Target {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_USER + 1003)
            ++dispatched;
        if (m == WM_USER + 1004)
            ::PostQuitMessage(0);
        return ::DefWindowProcW(h, m, w, l);
    }
    static inline int dispatched = 0;
};

void DrainQueue()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Signals the thread that feeds the loop: set on the loop's thread, waited for by the feeder
// with a generous limit.
struct Signal {
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Signal() { ::CloseHandle(event); }
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    void Set() { ::SetEvent(event); }
    bool Wait() { return ::WaitForSingleObject(event, 30000) == WAIT_OBJECT_0; }
};

// A loop that looks at the queue without taking the message (PM_NOREMOVE) is deciding on an
// idle pass, and found the queue busy: recorded as "peek".
LRESULT CALLBACK RecordPeeks(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && !(wParam & PM_REMOVE))
        g_events.push_back("peek");
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

TEST(MessageLoop, IdlePassFollowsActivityButNotMouseMovesPaintOrCaretBlink)
{
    struct SignallingIdle : CountingIdle {
        Signal ran;
        BOOL OnIdle() override
        {
            CountingIdle::OnIdle();
            ran.Set();
            return TRUE;
        }
    };
    DrainQueue();
    g_events.clear();
    CMessageLoop loop;
    MessageLog log;
    SignallingIdle idle;
    loop.AddMessageFilter(&log);
    loop.AddIdleHandler(&idle);
    HHOOK peeks = ::SetWindowsHookExW(WH_GETMESSAGE, RecordPeeks, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(peeks, nullptr);

    // After a message that earns an idle pass, the next is posted only once that pass has run,
    // so that the loop finds the queue empty. After one that earns none the next follows at
    // once: a loop that wrongly wants an idle pass then either runs it or peeks at the next
    // message, and both show. Nothing waits for a time: the first translated key of a process
    // can take Wine tens of milliseconds.
    struct Step {
        UINT message;
        bool earnsIdle;
    };
    const Step script[] = {{WM_MOUSEMOVE, false}, {WM_KEYDOWN, true}, {WM_NCMOUSEMOVE, false}, {WM_PAINT, false},
                           {0x0118, false},       {WM_TIMER, true},   {WM_LBUTTONDOWN, true},  {WM_COMMAND, true}};
    const DWORD threadId = ::GetCurrentThreadId();
    std::string stuck; // what the feeder waited for in vain
    std::thread feeder([&] {
        if (!idle.ran.Wait())
            stuck = "the idle pass of the empty queue at the start";
        for (const Step& step : script) {
            if (!stuck.empty())
                break;
            ::PostThreadMessageW(threadId, step.message, 0, 0);
            if (step.earnsIdle && !idle.ran.Wait())
                stuck = "the idle pass after message " + std::to_string(step.message);
        }
        ::PostThreadMessageW(threadId, WM_QUIT, 5, 0);
    });
    const int result = loop.Run();
    feeder.join();
    ::UnhookWindowsHookEx(peeks);

    EXPECT_EQ(stuck, "") << "waited 10 s in vain for this";
    EXPECT_EQ(result, 5);
    const std::vector<std::string> expected = {
        "idle",         // the queue is empty at the start
        "m512",         // WM_MOUSEMOVE
        "m256", "idle", // WM_KEYDOWN
        "m160",         // WM_NCMOUSEMOVE
        "m15",          // WM_PAINT
        "m280",         // caret blink
        "m275", "idle", // WM_TIMER
        "m513", "idle", // WM_LBUTTONDOWN
        "m273", "idle", // WM_COMMAND
    };
    EXPECT_EQ(g_events, expected);
}

TEST(MessageLoop, IdleHandlersRunInOrderAddedAndRepeatWhileTheLoopAsks)
{
    struct RepeatingLoop : CMessageLoop {
        std::vector<int> counts;
        BOOL OnIdle(int nIdleCount) override
        {
            counts.push_back(nIdleCount);
            CMessageLoop::OnIdle(nIdleCount);
            if (nIdleCount == 2)
                ::PostQuitMessage(3);
            return nIdleCount < 2;
        }
    };
    DrainQueue();
    g_events.clear();
    RepeatingLoop loop;
    CountingIdle first, second;
    first.name = "first";
    second.name = "second";
    loop.AddIdleHandler(&first);
    loop.AddIdleHandler(nullptr); // skipped
    loop.AddIdleHandler(&second);

    EXPECT_EQ(loop.Run(), 3);
    EXPECT_EQ(loop.counts, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_events, (std::vector<std::string>{"first", "second", "first", "second", "first", "second"}));
}

TEST(MessageLoop, LastAddedFilterIsAskedFirstAndAConsumedMessageGoesNoFurther)
{
    DrainQueue();
    g_events.clear();
    CMessageLoop loop;
    RecordingFilter older("older"), newer("newer");
    loop.AddMessageFilter(&older);
    loop.AddMessageFilter(nullptr); // skipped
    loop.AddMessageFilter(&newer);

    MSG msg = {nullptr, WM_USER + 1001, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(g_events, (std::vector<std::string>{"newer", "older"}));

    g_events.clear();
    newer.consume = TRUE;
    EXPECT_TRUE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(g_events, (std::vector<std::string>{"newer"}));

    g_events.clear();
    EXPECT_TRUE(loop.RemoveMessageFilter(&newer));
    EXPECT_FALSE(loop.RemoveMessageFilter(&newer));
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(g_events, (std::vector<std::string>{"older"}));
}

TEST(MessageLoop, FilterThatRemovesItselfWhileAskedDoesNotDisturbTheOthers)
{
    g_events.clear();
    CMessageLoop loop;
    RecordingFilter a("a"), b("b"), c("c");
    loop.AddMessageFilter(&a);
    loop.AddMessageFilter(&b);
    loop.AddMessageFilter(&c);
    b.removeFromLoop = &loop;

    MSG msg = {nullptr, WM_USER + 1002, 0, 0, 0, {0, 0}};
    loop.PreTranslateMessage(&msg);
    EXPECT_EQ(g_events, (std::vector<std::string>{"c", "b", "a"}));
    g_events.clear();
    loop.PreTranslateMessage(&msg);
    EXPECT_EQ(g_events, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(loop.m_aMsgFilter.size(), 2u);
}

TEST(MessageLoop, ConsumedMessagesAreNotDispatched)
{
    DrainQueue();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Target::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvLoopTarget";
    ::RegisterClassW(&wc);
    HWND hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                  nullptr);
    ASSERT_NE(hWnd, nullptr);

    CMessageLoop loop;
    RecordingFilter filter;
    filter.consume = TRUE;
    loop.AddMessageFilter(&filter);
    ::PostMessageW(hWnd, WM_USER + 1003, 0, 0);
    ::PostMessageW(hWnd, WM_USER + 1004, 0, 0);
    // The filter consumes both, so the quit must come from here; posted after them, it is
    // retrieved after them.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, 9, 0);
    EXPECT_EQ(loop.Run(), 9);
    EXPECT_EQ(Target::dispatched, 0);
    EXPECT_EQ(filter.seen, (std::vector<UINT>{WM_USER + 1003, WM_USER + 1004}));
    ::DestroyWindow(hWnd);
}

TEST(AppModule, KeepsOneLoopPerThreadUntilRemoved)
{
    CAppModule module;
    CMessageLoop loop, other;
    EXPECT_EQ(module.GetMessageLoop(), nullptr) << "no map before Init";
    EXPECT_FALSE(module.AddMessageLoop(&loop));

    ASSERT_EQ(module.Init(nullptr, ::GetModuleHandleW(nullptr)), S_OK);
    EXPECT_EQ(module.GetModuleInstance(), ::GetModuleHandleW(nullptr));
    EXPECT_EQ(module.GetResourceInstance(), ::GetModuleHandleW(nullptr));
    EXPECT_EQ(module.m_dwMainThreadID, ::GetCurrentThreadId());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    EXPECT_TRUE(module.AddMessageLoop(&loop));
    EXPECT_EQ(module.GetMessageLoop(), &loop);

    // Another thread has its own entry and does not see this one.
    CMessageLoop* seenThere = &loop;
    CMessageLoop* afterAdd = nullptr;
    std::thread([&] {
        seenThere = module.GetMessageLoop();
        module.AddMessageLoop(&other);
        afterAdd = module.GetMessageLoop();
        module.RemoveMessageLoop();
    }).join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(afterAdd, &other);
    EXPECT_EQ(module.GetMessageLoop(), &loop);

    EXPECT_TRUE(module.RemoveMessageLoop());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    EXPECT_FALSE(module.RemoveMessageLoop());

    module.AddMessageLoop(&loop);
    module.Term();
    EXPECT_EQ(module.GetMessageLoop(), nullptr) << "Term drops the map";
}

TEST(AppModule, ConcurrentThreadsEachFindTheirOwnLoop)
{
    CAppModule module;
    ASSERT_EQ(module.Init(nullptr, ::GetModuleHandleW(nullptr)), S_OK);
    constexpr int kThreads = 8;
    CMessageLoop loops[kThreads];
    std::atomic<int> mismatches{0};
    // All threads are let go at once, and for long enough, that they overlap in the map: with
    // fewer rounds each thread was done before the next one had started, lock or no lock.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < 20000; ++round) {
                module.AddMessageLoop(&loops[i]);
                if (module.GetMessageLoop() != &loops[i])
                    ++mismatches;
                module.RemoveMessageLoop();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(module.m_pMsgLoopMap->empty());
}
