#include <gtest/gtest.h>

#include <windows.h>

#include "GdiCount.h"
#include "ResourceGuards.h"

namespace {

// Every owner gives back what it holds when its scope ends, and nothing else.
TEST(ResourceGuards, OwnersReleaseOnScopeExit)
{
    // The first use of the screen makes objects that the process keeps, so the counts are
    // taken after one round and must not grow in the second.
    int gdi = 0, handles = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            gdi = LiveGdiObjects();
            handles = OpenHandles();
        }
        CWindowDC screen(NULL);
        ASSERT_NE(screen.Get(), nullptr);
        CClientDC desktop(GetDesktopWindow());
        ASSERT_NE(desktop.Get(), nullptr);
        CMemoryDC memory(screen.Get());
        ASSERT_NE(memory.Get(), nullptr);
        CBitmapObject bitmap(CreateCompatibleBitmap(screen.Get(), 8, 8));
        ASSERT_NE(bitmap.Get(), nullptr);
        CSelection selection(memory.Get(), bitmap.Get());
        EXPECT_TRUE(selection.Selected());
        CGdiObject brush(CreateSolidBrush(RGB(1, 2, 3)));
        ASSERT_NE(brush.Get(), nullptr);
        CHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_NE(event.Get(), nullptr);
        if (round == 1) {
            EXPECT_GT(LiveGdiObjects(), gdi);
            EXPECT_GT(OpenHandles(), handles);
        }
    } // the selection is undone before the bitmap and the memory DC go
    EXPECT_EQ(LiveGdiObjects(), gdi);
    EXPECT_EQ(OpenHandles(), handles);
}

TEST(ResourceGuards, SelectionPutsThePreviousObjectBack)
{
    CMemoryDC memory(NULL);
    ASSERT_NE(memory.Get(), nullptr);
    const HGDIOBJ original = GetCurrentObject(memory.Get(), OBJ_BITMAP);
    CBitmapObject bitmap(CreateBitmap(4, 4, 1, 1, nullptr));
    {
        CSelection selection(memory.Get(), bitmap.Get());
        ASSERT_TRUE(selection.Selected());
        EXPECT_EQ(GetCurrentObject(memory.Get(), OBJ_BITMAP), bitmap.Get());
    }
    EXPECT_EQ(GetCurrentObject(memory.Get(), OBJ_BITMAP), original);

    // A failed selection restores nothing.
    CSelection refused(memory.Get(), nullptr);
    EXPECT_FALSE(refused.Selected());
}

// Reset deletes what the owner held and keeps the new object; keeping the same one again
// must not delete it.
TEST(ResourceGuards, ResetDeletesTheObjectHeldBefore)
{
    const HBRUSH first = CreateSolidBrush(RGB(7, 8, 9));
    const HBRUSH second = CreateSolidBrush(RGB(9, 8, 7));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
        CBrushObject brush;
        EXPECT_EQ(brush.Get(), nullptr);
        brush.Reset(first);
        brush.Reset(first);
        EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BRUSH));
        brush.Reset(second);
        EXPECT_EQ(GetObjectType(first), 0u) << "the first brush is deleted";
        EXPECT_EQ(brush.Get(), second);
        EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_BRUSH));
    }
    EXPECT_EQ(GetObjectType(second), 0u) << "the owner deletes the one it holds at its end";
}

TEST(ResourceGuards, DetachedObjectOutlivesItsOwner)
{
    HBRUSH kept = nullptr;
    {
        CGdiObjectT<HBRUSH, CSystemCalls> brush(CreateSolidBrush(RGB(4, 5, 6)));
        kept = brush.Detach();
        EXPECT_EQ(brush.Get(), nullptr);
    }
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_TRUE(DeleteObject(kept));
}

// The owners make their calls through the Calls class they are given (the device library's
// goes through its test seam), and release only what they really hold.
struct CountingCalls {
    static int releases, deletes, closes, frees, localFrees;
    static HDC GetWindowDC(HWND) { return reinterpret_cast<HDC>(0x10); }
    static HDC GetDC(HWND) { return reinterpret_cast<HDC>(0x11); }
    static int ReleaseDC(HWND, HDC) { return ++releases; }
    static HDC CreateCompatibleDC(HDC dc) { return dc; }
    static BOOL DeleteDC(HDC) { return ++deletes; }
    static BOOL CloseHandle(HANDLE) { return ++closes; }
    static BOOL FreeLibrary(HMODULE) { return ++frees; }
    static HLOCAL LocalFree(HLOCAL)
    {
        ++localFrees;
        return NULL;
    }
};
int CountingCalls::releases = 0;
int CountingCalls::deletes = 0;
int CountingCalls::closes = 0;
int CountingCalls::frees = 0;
int CountingCalls::localFrees = 0;

TEST(ResourceGuards, CallsGoThroughTheGivenCallsClass)
{
    {
        CWindowDCT<CountingCalls> screen(NULL);
        screen.Release(); // early, as a capture does once it has copied the screen
        EXPECT_EQ(CountingCalls::releases, 1);
        CMemoryDCT<CountingCalls> memory(screen.Get()); // no context: nothing to delete
        CMemoryDCT<CountingCalls> made(reinterpret_cast<HDC>(0x20));
        CHandleT<CountingCalls> none(nullptr), invalid(INVALID_HANDLE_VALUE), real(reinterpret_cast<HANDLE>(0x30));
        CClientDCT<CountingCalls> client(reinterpret_cast<HWND>(0x40));
        CModuleT<CountingCalls> noModule(nullptr), module(reinterpret_cast<HMODULE>(0x50));
        CLocalMemoryT<CountingCalls> noBlock, block, handedOn(reinterpret_cast<void*>(0x70));
        block.Reset(reinterpret_cast<void*>(0x60));
        EXPECT_EQ(handedOn.Detach(), reinterpret_cast<void*>(0x70));
        EXPECT_EQ(handedOn.Get(), nullptr);
        EXPECT_EQ(client.Get(), reinterpret_cast<HDC>(0x11)) << "a client-area context comes from GetDC";
    }
    EXPECT_EQ(CountingCalls::releases, 2) << "released once each, not again on destruction";
    EXPECT_EQ(CountingCalls::deletes, 1);
    EXPECT_EQ(CountingCalls::closes, 1);
    EXPECT_EQ(CountingCalls::frees, 1);
    EXPECT_EQ(CountingCalls::localFrees, 1) << "a block handed on is not freed";
}

} // namespace
