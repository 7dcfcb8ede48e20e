// The device library behind the real stand-ins: RAPI.DLL -> service -> Pellisard.dll, on this
// prefix's handheld-sized screen. Also what the service does when a desktop vanishes, and
// that it holds no more handles after many connections than after a few.
#include <gtest/gtest.h>

#include <thread>

#include "FrameClient.h"
#include "RapiTestSupport.h"

// Exercises the whole chain from RAPI.DLL through a service process to Pellisard.dll: the pixels
// of a frame, the end of the device side on CMD_CLOSE or on the client's death, and the service's
// handle and module counts. The fixture brings up a service and a link; the tests open streams
// over it and then read the service's counters through QueryStatus and WaitForQuiet. Killing a
// desktop needs a separate process, so one test launches its own executable again with
// --mid-frame-client, and RunMidFrameClient plays that client until it is terminated.
int RunMidFrameClient(const wchar_t* readyEvent);

namespace {

class RapiPellisard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(rapi.Loaded());
        ASSERT_TRUE(rapi.InitAndWait());
    }
    // Googletest calls this even after a failed assertion in SetUp, so there may be no init to
    // balance and the result is not checked.
    void TearDown() override { rapi.Uninit(); }

    // Returns null on failure after recording it; otherwise the caller must release the stream.
    IRAPIStream* OpenPellisard()
    {
        HRESULT hr = E_FAIL;
        IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
        EXPECT_GE(hr, 0);
        return hr >= 0 ? stream : nullptr;
    }

    // One whole connection as the viewer makes it: a frame, then CMD_CLOSE.
    bool OneConnection()
    {
        IRAPIStream* stream = OpenPellisard();
        if (stream == nullptr)
            return false;
        DecodedFrame frame;
        const std::string problem = FetchFrame(stream, frame);
        EXPECT_EQ(problem, "");
        WriteWord(stream, CMD_CLOSE);
        stream->Release();
        return problem.empty();
    }

    // Destruction runs in reverse order, so rapi goes before the service it is linked to.
    ServiceProcess service;
    RapiDll rapi;
};

TEST_F(RapiPellisard, ScreenRequestIsAnsweredWithThisScreenAndCloseEndsTheDeviceSide)
{
    IRAPIStream* stream = OpenPellisard();
    ASSERT_NE(stream, nullptr);
    DecodedFrame frame;
    ASSERT_EQ(FetchFrame(stream, frame), "");
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const uint32_t stride = ((width * 16 + 31) / 32) * 4;
    EXPECT_EQ(frame.Info().biWidth, width);
    EXPECT_EQ(frame.Info().biHeight, height);
    EXPECT_EQ(frame.Info().biBitCount, 16);
    ASSERT_EQ(frame.payload.size(), FRAME_INFO_SIZE + stride * height) << "the pixels compared below are all there";

    // The service runs in this prefix's desktop: its frame is what this process sees there.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = frame.Info();
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const BYTE* own = static_cast<const BYTE*>(bits);
    const BYTE* sent = frame.payload.data() + FRAME_INFO_SIZE;
    size_t differing = 0;
    for (uint32_t i = 0; i < stride * height; ++i)
        differing += own[i] != sent[i];
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(differing, 0u);

    const uint32_t finished = QueryStatus(service.Port()).finishedInvocations;
    ASSERT_TRUE(WriteWord(stream, CMD_CLOSE));
    EXPECT_EQ(WaitForQuiet(service.Port(), finished + 1).finishedInvocations, finished + 1);
    // The service closes its end before it counts the call finished, so the end of the stream
    // is here already: a Read still waiting well after means the device end was left open, and
    // ending the link lets it go.
    uint32_t word = 0;
    ULONG done = 99;
    HRESULT read = E_FAIL;
    CHandle returned{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread reader([&] {
        read = stream->Read(&word, 4, &done);
        SetEvent(returned.Get());
    });
    const bool inTime = WaitForSingleObject(returned.Get(), 15000) == WAIT_OBJECT_0;
    if (!inTime)
        rapi.Uninit();
    reader.join();
    ASSERT_TRUE(inTime) << "the device end stayed open 15 s after the service ended the call";
    EXPECT_GE(read, 0);
    EXPECT_EQ(done, 0u) << "after CMD_CLOSE the device end is gone";
    stream->Release();
}

TEST_F(RapiPellisard, DesktopKilledMidFrameEndsTheDeviceSideAndTheServiceGoesOn)
{
    // The process id keeps test processes running at the same time from sharing an event.
    const std::wstring eventName = L"qv-mid-frame-" + std::to_wstring(GetCurrentProcessId());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --mid-frame-client " + eventName;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &child));
    // Waiting on the process as well ends the wait early if the client exits with an error before
    // signalling.
    const HANDLE waits[2] = {ready, child.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
    EXPECT_EQ(woke, WAIT_OBJECT_0) << "the client read part of a frame";
    EXPECT_EQ(QueryStatus(service.Port()).activeInvocations, 1u);
    // The client gets no chance to send CMD_CLOSE or release its stream.
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);

    const rapiwire::StatusReply status = WaitForQuiet(service.Port(), 1);
    EXPECT_EQ(status.activeInvocations, 0u);
    EXPECT_EQ(status.finishedInvocations, 1u);
    EXPECT_TRUE(service.Running());
    EXPECT_TRUE(OneConnection()) << "the next connection is served";
}

TEST_F(RapiPellisard, HundredConnectionsInARowLeaveTheServiceHandleCountFlat)
{
    // Five connections first let one-time allocations settle, so the later count can be compared
    // exactly; with the hundred below, 105 must have finished.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(OneConnection());
    const rapiwire::StatusReply warm = WaitForQuiet(service.Port(), 5);
    ASSERT_GE(warm.hr, 0);
    ASSERT_GT(warm.handles, 0u) << "the service must be able to count its handles";

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(OneConnection()) << "connection " << i;
    const rapiwire::StatusReply after = WaitForQuiet(service.Port(), 105);
    EXPECT_EQ(after.finishedInvocations, 105u);
    EXPECT_EQ(after.activeInvocations, 0u);
    EXPECT_EQ(after.handles, warm.handles);
    EXPECT_EQ(after.modules, warm.modules) << "Pellisard.dll is unloaded after each connection";
}

} // namespace

// A viewer that goes away in the middle of a frame: it asks for a frame, reads only part of the
// reply, tells the test, and waits to be killed.
int RunMidFrameClient(const wchar_t* readyEvent)
{
    RapiDll rapi;
    if (!rapi.Loaded() || !rapi.InitAndWait())
        return 2;
    IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink");
    FrameReplyHeader header = {};
    BYTE part[16];
    if (stream == nullptr || !WriteWord(stream, CMD_SCREEN) || !ReadExactly(stream, &header, sizeof(header)) ||
        !ReadExactly(stream, part, sizeof(part)))
        return 3;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent);
    if (ready == nullptr)
        return 4;
    // Set only after the partial read, so the parent cannot kill this process before it is
    // mid-frame.
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}
