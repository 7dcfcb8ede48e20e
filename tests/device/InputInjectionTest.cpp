// CMD_INPUT: records handed on unchanged, short and failed reads dropped, and the real effect
// of injected records on a window of another process in the emulated handheld.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DevicePlatform.h"
#include "FakePlatform.h"
#include "FrameReplies.h"
#include "HandheldInput.h"
#include "InputTarget.h"
#include "PellisardExport.h"
#include "Protocol.h"
#include "ScreenServer.h"
#include "ScriptedStream.h"

namespace {

// Starts from a zeroed record, so the fields not set here have known values when whole records are
// compared byte for byte.
WireInputRecord MouseRecord(uint32_t flags, int32_t dx, int32_t dy)
{
    WireInputRecord r = {};
    r.type = WIRE_INPUT_MOUSE;
    r.mi.dx = dx;
    r.mi.dy = dy;
    r.mi.dwFlags = flags;
    return r;
}

// The keyboard fields are shorter than the mouse ones, which leaves unused bytes at the end of the
// record. Filling them with a chosen value lets a test follow them through.
WireInputRecord KeyRecord(uint16_t vk, uint32_t flags, uint8_t tailByte = 0)
{
    WireInputRecord r = {};
    r.type = WIRE_INPUT_KEYBOARD;
    r.ki.wVk = vk;
    r.ki.dwFlags = flags;
    std::memset(r.ki.unused, tailByte, sizeof(r.ki.unused));
    return r;
}

// The whole record including its unused tail, to compare with what the fake saw.
std::vector<uint8_t> Bytes(const WireInputRecord& r)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof(r));
}

void PushInput(ScriptedStream& s, const WireInputRecord& r)
{
    s.PushWord(CMD_INPUT);
    s.Push(&r, sizeof(r));
}

// Wine's ntdll exports this function and the one in Windows does not.
bool RunningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Injected moves are undone while the X pointer lies outside the handheld's desktop, so it is
// put at 1,1 first (DISPLAY is the handheld's) and we wait until Wine has seen it there.
bool MovePointerIntoHandheld()
{
    // Launch does not wait, so success here only means the command was started; the loop below
    // finds out when the pointer has arrived.
    if (!ChildProcess::Launch(L"/usr/bin/xdotool mousemove 1 1"))
        return false;
    for (int i = 0; i < 600; ++i) { // up to 30 s
        // Zeroed on each pass, so a failed GetCursorPos cannot pass for the position 1,1.
        POINT p = {};
        GetCursorPos(&p);
        if (p.x == 1 && p.y == 1)
            return true;
        Sleep(50);
    }
    return false;
}

} // namespace

TEST(InputInjection, RecordsReachSendInputUnchangedAndInOrder)
{
    FakePlatform os;
    ScriptedStream stream;
    const WireInputRecord down = MouseRecord(0x8002, 32768, 32768);
    const WireInputRecord up = MouseRecord(0x8004, 32768, 32768);
    // Both coordinates lie outside the absolute range of 0 to 65535, and the type set next is
    // neither mouse nor keyboard.
    WireInputRecord odd = MouseRecord(0x12345678, -5, 70000); // not checked by the device
    odd.type = 77;
    const WireInputRecord key = KeyRecord('A', WIRE_KEY_UP, 0xEE);
    PushInput(stream, down);
    PushInput(stream, up);
    PushInput(stream, odd);
    PushInput(stream, key);
    stream.PushWord(CMD_CLOSE);

    CScreenServer server(&stream, os.Table());
    EXPECT_EQ(server.CommandLoop(), S_OK);
    EXPECT_TRUE(stream.written.empty()) << "input is never answered";
    // One call per record: records are not gathered into batches.
    ASSERT_EQ(os.inputs.size(), 4u);
    EXPECT_EQ(os.inputs[0], Bytes(down));
    EXPECT_EQ(os.inputs[1], Bytes(up));
    EXPECT_EQ(os.inputs[2], Bytes(odd));
    EXPECT_EQ(os.inputs[3], Bytes(key));
    // The size of a 32-bit INPUT: 4 bytes of type and 24 of mouse data.
    for (int size : os.inputSizes)
        EXPECT_EQ(size, 28);
}

// Calls InjectInput directly, without a CMD_INPUT word before it, so the record is the first read
// and a fault at index 0 hits it.
TEST(InputInjection, IncompleteOrFailedRecordIsDropped)
{
    struct Case {
        const char* name;
        size_t recordBytes; // how many of the 28 bytes the stream carries
        HRESULT readResult; // of the record read
        bool refused;       // the system inserts no event
        HRESULT expected;
    };
    // A short read that reports success becomes E_FAIL, a failing read keeps its own code, and a
    // refusal by the system still counts as S_OK because the stream stays in step.
    const Case cases[] = {
        {"whole record", 28, S_OK, false, S_OK}, {"whole record the system refuses", 28, S_OK, true, S_OK},
        {"27 bytes", 27, S_OK, false, E_FAIL},   {"1 byte", 1, S_OK, false, E_FAIL},
        {"nothing", 0, S_OK, false, E_FAIL},     {"read fails", 28, E_ABORT, false, E_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform os;
        os.rejectInput = c.refused;
        ScriptedStream stream;
        const WireInputRecord r = MouseRecord(0x8001, 100, 200);
        stream.Push(&r, c.recordBytes);
        if (FAILED(c.readResult)) {
            ScriptedStream::Fault f;
            f.hr = c.readResult;
            stream.readFaults = {{0, f}};
        }
        CScreenServer server(&stream, os.Table());
        EXPECT_EQ(server.InjectInput(), c.expected);
        EXPECT_EQ(os.inputs.size(), c.expected == S_OK ? 1u : 0u);
        // A single request for all 28 bytes: a short read is not followed by another for the rest.
        EXPECT_EQ(stream.readSizes, std::vector<ULONG>{28});
        EXPECT_TRUE(stream.written.empty());
    }
}

TEST(InputInjection, RefusedRecordDoesNotStopTheLoop)
{
    FakePlatform os;
    os.rejectInput = true;
    ScriptedStream stream;
    PushInput(stream, KeyRecord(VK_F24, 0));
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    CScreenServer server(&stream, os.Table());
    server.CommandLoop();
    EXPECT_EQ(os.inputs.size(), 1u);
    std::string error;
    EXPECT_EQ(ParseReplies(stream.written, error).size(), 1u);
    EXPECT_EQ(error, "");
}

// The real path: the built DLL plays the records into the handheld's input queue, and a
// window of another process receives them.
TEST(InputInjection, PressAndKeysReachAWindowOfAnotherProcess)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "needs the emulated handheld";
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    // As the stand-in service does with every library it loads.
    ASSERT_TRUE(AdaptModuleToEmulatedHandheld(dll.Module()));

    ASSERT_TRUE(MovePointerIntoHandheld());

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id in the file and event names keeps test runs at the same time apart.
    const std::wstring resultPath = std::wstring(temp) + L"qv-input-target-" +
                                    std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring eventName = L"QuorvantInputTargetReady" + std::to_wstring(GetCurrentProcessId());
    // Manual reset and created before the child starts, so a signal given before the wait begins
    // is not lost.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);

    // The path is quoted because a temp path may contain spaces. The child takes the helper role
    // only with exactly four arguments, its own name included, and a split path would make it run
    // the tests instead.
    ChildProcess target(std::wstring(kInputTargetRole) + L" \"" + resultPath + L"\" " + eventName);
    ASSERT_TRUE(target.Started());
    const DWORD readiness = WaitForSingleObject(ready, 30000);
    // Closed before the assertion, which would leave the test with the handle still open.
    CloseHandle(ready);
    ASSERT_EQ(readiness, WAIT_OBJECT_0) << "target window did not come up";

    ScriptedStream stream;
    // 32768 is half of the 65536 steps across the screen, so on a width of 240 it lands at about
    // pixel 120.
    PushInput(stream, MouseRecord(0x8002, 32768, 32768));
    PushInput(stream, MouseRecord(0x8004, 32768, 32768));
    PushInput(stream, KeyRecord('A', 0));
    PushInput(stream, KeyRecord('A', WIRE_KEY_UP, 0xA5)); // the unused tail is not read
    stream.PushWord(CMD_CLOSE);
    EXPECT_EQ(dll.Serve(stream).hr, S_OK);
    EXPECT_TRUE(stream.written.empty());

    // A timeout and a child that never started give nonzero codes too, so 0 means it ran to its
    // end. This wait must come before the result file is read, as reading also deletes it.
    EXPECT_EQ(target.Wait(60000), 0u) << "target did not see the key-up of A";

    std::istringstream in(TakeResultFile(resultPath));
    std::vector<std::string> events;
    // If a line is missing its position stays at -1, far from the middle, and the checks below
    // fail.
    int downX = -1, downY = -1, upX = -1, upY = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "down")
            fields >> downX >> downY;
        else if (what == "up")
            fields >> upX >> upY;
        // Positions are left out of the event list, since they may be off by a pixel from
        // rounding; key lines are kept whole, code included.
        events.push_back(what == "down" || what == "up" ? what : line);
    }

    const std::vector<std::string> expected = {"down", "up", "keydown 65", "keyup 65"};
    EXPECT_EQ(events, expected);
    const int midX = GetSystemMetrics(SM_CXSCREEN) / 2, midY = GetSystemMetrics(SM_CYSCREEN) / 2;
    EXPECT_LE(std::abs(downX - midX), 1) << downX;
    EXPECT_LE(std::abs(downY - midY), 1) << downY;
    EXPECT_LE(std::abs(upX - midX), 1) << upX;
    EXPECT_LE(std::abs(upY - midY), 1) << upY;
}
