// The stand-in service's adaptation of device libraries to the emulated handheld: the records
// it plays for one CE record, and the import patch that routes a loaded library's SendInput
// through it.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "HandheldInput.h"
#include "ImportPatch.h"
#include "PellisardExport.h"
#include "Protocol.h"
#include "ScriptedStream.h"

namespace {

INPUT Mouse(DWORD flags, LONG dx = 123, LONG dy = 456)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = flags;
    return in;
}

TEST(HandheldInput, AbsoluteButtonRecordsGainTheMoveFlag)
{
    struct Case {
        DWORD type, flags, expectedFlags;
    };
    const Case cases[] = {
        {INPUT_MOUSE, 0x8002, 0x8003}, // absolute press: moves there first
        {INPUT_MOUSE, 0x8004, 0x8005}, // absolute release
        {INPUT_MOUSE, 0x8008, 0x8009}, // right button
        {INPUT_MOUSE, 0x8001, 0x8001}, // already a move
        {INPUT_MOUSE, 0x8003, 0x8003},
        {INPUT_MOUSE, 0x0002, 0x0002}, // relative press: at the pointer on both systems
        {INPUT_MOUSE, 0x8000, 0x8000}, // no button
        {INPUT_KEYBOARD, 0x8002, 0x8002},
    };
    for (const Case& c : cases) {
        INPUT in = Mouse(c.flags);
        in.type = c.type;
        const INPUT out = ToHandheldInputSemantics(in);
        EXPECT_EQ(out.mi.dwFlags, c.expectedFlags) << "type " << c.type << " flags 0x" << std::hex << c.flags;
        EXPECT_EQ(out.type, in.type);
        EXPECT_EQ(out.mi.dx, 123);
        EXPECT_EQ(out.mi.dy, 456);
    }
}

// The adaptation's calls as a table of this test's own: SendInput records what it is given and
// moves a fake pointer to an absolute record's position (in pixels of a 65536-wide screen, so
// dx itself).
class Recorder : public HandheldInputCalls {
public:
    std::vector<INPUT> sent;
    std::vector<DWORD> sleeps;
    POINT pointer = {};

    Recorder() : HandheldInputCalls{SendInput, GetCursorPos, Sleep} {}

private:
    static Recorder& Of(const HandheldInputCalls* os)
    {
        return *const_cast<Recorder*>(static_cast<const Recorder*>(os));
    }

    static UINT SendInput(const HandheldInputCalls* os, UINT count, LPINPUT records, int)
    {
        Recorder& r = Of(os);
        for (UINT i = 0; i < count; ++i) {
            r.sent.push_back(records[i]);
            if (records[i].type == INPUT_MOUSE && (records[i].mi.dwFlags & MOUSEEVENTF_MOVE) != 0 &&
                (records[i].mi.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0) {
                r.pointer.x = records[i].mi.dx;
                r.pointer.y = records[i].mi.dy;
            }
        }
        return count;
    }
    static BOOL GetCursorPos(const HandheldInputCalls* os, LPPOINT p)
    {
        *p = Of(os).pointer;
        return TRUE;
    }
    static void Sleep(const HandheldInputCalls* os, DWORD ms) { Of(os).sleeps.push_back(ms); }
};

TEST(HandheldInput, ButtonRecordIsPrecededByAMoveOfItsOwnAndSettlesAfterTravel)
{
    struct Case {
        const char* what;
        INPUT record;
        POINT pointerBefore;
        std::vector<DWORD> expectedFlags; // of every record SendInput gets, in order
        size_t expectedSleeps;
    };
    const Case cases[] = {
        {"press after travel", Mouse(0x8002, 100, 200), {5, 5}, {0x8001, 0x8003}, 1},
        {"press in place", Mouse(0x8002, 100, 200), {100, 200}, {0x8001, 0x8003}, 0},
        {"press one pixel off", Mouse(0x8002, 100, 200), {101, 199}, {0x8001, 0x8003}, 0},
        {"release after travel", Mouse(0x8004, 100, 200), {5, 5}, {0x8001, 0x8005}, 1},
        {"move only", Mouse(0x8001, 100, 200), {5, 5}, {0x8001}, 0},
        {"relative press", Mouse(0x0002, 100, 200), {5, 5}, {0x0002}, 0},
    };
    for (const Case& c : cases) {
        Recorder calls; // a fresh one for each case
        calls.pointer = c.pointerBefore;
        INPUT record = c.record;
        EXPECT_EQ(PlayAsHandheld(calls, 1, &record, sizeof(INPUT)), 1u) << c.what;
        ASSERT_EQ(calls.sent.size(), c.expectedFlags.size()) << c.what;
        for (size_t i = 0; i < c.expectedFlags.size(); ++i) {
            EXPECT_EQ(calls.sent[i].mi.dwFlags, c.expectedFlags[i]) << c.what << ", record " << i;
            EXPECT_EQ(calls.sent[i].mi.dx, 100) << c.what;
            EXPECT_EQ(calls.sent[i].mi.dy, 200) << c.what;
        }
        EXPECT_EQ(calls.sleeps.size(), c.expectedSleeps) << c.what;
        for (DWORD ms : calls.sleeps)
            EXPECT_EQ(ms, 20u) << c.what;
    }

    // A call of several records is not the device's and goes through untouched.
    Recorder calls;
    INPUT two[2] = {Mouse(0x8002), Mouse(0x8004)};
    EXPECT_EQ(PlayAsHandheld(calls, 2, two, sizeof(INPUT)), 2u);
    ASSERT_EQ(calls.sent.size(), 2u);
    EXPECT_EQ(calls.sent[0].mi.dwFlags, 0x8002u);
    EXPECT_EQ(calls.sent[1].mi.dwFlags, 0x8004u);
}

std::vector<INPUT> g_hooked;
UINT WINAPI HookedSendInput(UINT count, LPINPUT records, int size)
{
    EXPECT_EQ(size, static_cast<int>(sizeof(INPUT)));
    g_hooked.insert(g_hooked.end(), records, records + count);
    return count;
}

// The built DLL, patched as the service patches it: its SendInput calls reach the replacement
// with the record exactly as it came off the stream.
TEST(HandheldInput, ImportPatchRoutesTheLoadedLibrarysSendInput)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    void* original = PatchImport(dll.Module(), "user32.dll", "SendInput", reinterpret_cast<void*>(&HookedSendInput));
    ASSERT_NE(original, nullptr) << "Pellisard.dll imports user32!SendInput by name";
    EXPECT_EQ(original, reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SendInput")));

    WireInputRecord wire = {};
    wire.type = WIRE_INPUT_MOUSE;
    wire.mi.dx = 321;
    wire.mi.dy = 654;
    wire.mi.dwFlags = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_LEFTDOWN;
    ScriptedStream stream;
    stream.PushWord(CMD_INPUT);
    stream.Push(&wire, sizeof(wire));
    stream.PushWord(CMD_CLOSE);
    g_hooked.clear();
    EXPECT_EQ(dll.Serve(stream).hr, S_OK);

    // Put back before anything can fail, so no later test plays into the hook.
    EXPECT_EQ(PatchImport(dll.Module(), "USER32.DLL", "SendInput", original),
              reinterpret_cast<void*>(&HookedSendInput));
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0].type, static_cast<DWORD>(INPUT_MOUSE));
    EXPECT_EQ(g_hooked[0].mi.dx, 321);
    EXPECT_EQ(g_hooked[0].mi.dy, 654);
    EXPECT_EQ(g_hooked[0].mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN));
}

TEST(HandheldInput, ImportPatchLeavesModulesThatDoNotImportTheFunction)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    void* replacement = reinterpret_cast<void*>(&HookedSendInput);
    EXPECT_EQ(PatchImport(dll.Module(), "user32.dll", "SendInputs", replacement), nullptr);
    EXPECT_EQ(PatchImport(dll.Module(), "gdi32.dll", "SendInput", replacement), nullptr);
    EXPECT_EQ(PatchImport(nullptr, "user32.dll", "SendInput", replacement), nullptr);
    EXPECT_FALSE(AdaptModuleToEmulatedHandheld(GetModuleHandleW(L"kernel32.dll")));
}

} // namespace
