// BenchDevice.exe: the handheld side of the frame-pipeline benchmark.
//
//   launch --desktop NAME --size WxH -- serve ...
//       gives the prefix's virtual desktop NAME that size and runs "serve ..." inside it.
//   serve --kind ui|photo|blank --port P --report FILE [--runs N] [--snapshot FILE.bmp]
//         [--service "COMMAND LINE"] [--floor-port Q]
//       covers the screen with content of that kind, measures the screen-blit floor, starts
//       the shipped device service beside it (when asked), then serves one connection on
//       127.0.0.1:P with the device library's own CScreenServer over the stand-in TCP stream,
//       timing its screen blit and compression through the library's platform table. When
//       the connection ends it writes FILE and exits. With --floor-port it also serves the
//       transport floor's replies (TransportFloor.h) on 127.0.0.1:Q, one connection per style.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "Arguments.h"
#include "BmpFile.h"
#include "ContentWindow.h"
#include "DevicePlatform.h"
#include "DeviceReport.h"
#include "EventLog.h"
#include "HandheldInput.h"
#include "LoopbackListener.h"
#include "PlatformFloors.h"
#include "ScreenServer.h"
#include "Stopwatch.h"
#include "TcpRapiStream.h"
#include "TimedStream.h"
#include "TransportFloor.h"
#include "VirtualDesktop.h"

using namespace bench;

namespace {

EventLog* g_log = nullptr;

BOOL TimedBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    const int64_t begin = Now();
    const BOOL ok = SystemPlatform().bitBlt(dest, x, y, width, height, source, sx, sy, rop);
    g_log->Add(EventKind::ScreenBlit, begin, Now());
    return ok;
}

int TimedCompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen)
{
    const int64_t begin = Now();
    const int rc = SystemPlatform().compress(dest, destLen, source, sourceLen);
    g_log->Add(EventKind::Compress, begin, Now(), static_cast<uint32_t>(rc));
    return rc;
}

UINT TimedSendInput(UINT count, INPUT* records, int recordSize)
{
    const int64_t begin = Now();
    // Played as the stand-in service plays a loaded device library's records.
    const UINT sent = HandheldSendInput(count, records, recordSize);
    const bool press = records != nullptr && records->type == INPUT_MOUSE &&
                       (records->mi.dwFlags & MOUSEEVENTF_LEFTDOWN) != 0;
    g_log->Add(EventKind::Inject, begin, Now(), press ? 1 : 0);
    return sent;
}

bool SaveScreenSnapshot(const std::string& path)
{
    const ScreenCopy copy;
    if (!copy.Ready() || !copy.Copy())
        return false;
    GdiFlush();
    return SaveBmp(path, copy.Section().Header(), copy.Section().m_pBits);
}

DWORD WINAPI ReplyThread(void* parameter)
{
    std::unique_ptr<CSocket> socket(static_cast<CSocket*>(parameter));
    ServeReplies(std::move(*socket));
    return 0;
}

// The viewer side opens one connection per reply style and uses them in turn: each is served
// on a thread of its own.
DWORD WINAPI FloorThread(void* parameter)
{
    const uint16_t port = static_cast<uint16_t>(reinterpret_cast<UINT_PTR>(parameter));
    CWinsockSession winsock;
    LoopbackListener listener(port);
    HANDLE servers[3] = {};
    int started = 0;
    for (; started < 3; ++started) {
        std::unique_ptr<CSocket> socket(new (std::nothrow) CSocket(listener.Accept(120000)));
        if (socket == nullptr || !socket->Valid())
            break;
        servers[started] = CreateThread(nullptr, 0, ReplyThread, socket.get(), 0, nullptr);
        if (servers[started] == nullptr)
            break;
        socket.release(); // the thread owns it now
    }
    for (int i = 0; i < started; ++i) {
        WaitForSingleObject(servers[i], INFINITE);
        CloseHandle(servers[i]);
    }
    return 0;
}

struct ServeJob {
    Arguments args;
    DWORD uiThread = 0;
    int exitCode = 1;
};

void Serve(ServeJob& job)
{
    const Arguments& args = job.args;
    const int runs = args.GetInt(L"runs", 60);
    DeviceReport report;
    report.width = GetSystemMetrics(SM_CXSCREEN);
    report.height = GetSystemMetrics(SM_CYSCREEN);

    report.screenBlitFloorMs = MeasureScreenBlit(runs);
    report.screenMetricsMs = MeasureScreenMetrics(runs);
    report.captureContextsMs = MeasureCaptureContexts(runs);
    report.flushAfterBlitMs = MeasureFlushAfterBlit(runs);
    report.payloadLayoutMs = MeasurePayloadLayout(runs);
    const std::wstring snapshot = args.Get(L"snapshot");
    if (!snapshot.empty() && !SaveScreenSnapshot(Narrow(snapshot)))
        std::fprintf(stderr, "BenchDevice: could not save %ls\n", snapshot.c_str());

    HANDLE service = nullptr;
    const std::wstring serviceLine = args.Get(L"service");
    if (!serviceLine.empty()) {
        service = StartProcess(serviceLine);
        if (service == nullptr)
            std::fprintf(stderr, "BenchDevice: could not start %ls\n", serviceLine.c_str());
    }

    EventLog log;
    g_log = &log;
    DevicePlatform platform = SystemPlatform();
    platform.bitBlt = TimedBitBlt;
    platform.compress = TimedCompress;
    platform.sendInput = TimedSendInput;

    const int floorPort = args.GetInt(L"floor-port", 0);
    HANDLE floors = floorPort > 0 ? CreateThread(nullptr, 0, FloorThread,
                                                 reinterpret_cast<void*>(static_cast<UINT_PTR>(floorPort)), 0, nullptr)
                                  : nullptr;

    const uint16_t port = static_cast<uint16_t>(args.GetInt(L"port", 0));
    CWinsockSession winsock;
    CSocket socket = AcceptOneLoopback(port, 60000);
    // The device end as the shipped service makes it.
    if (CTcpRapiStream* tcp = CTcpRapiStream::Create(std::move(socket), WritePolicy::Coalesce)) {
        auto* timed = new (std::nothrow) TimedStream(tcp, log);
        tcp->Release(); // the decorator holds it now
        if (timed != nullptr) {
            {
                CScreenServer server(timed, platform);
                server.CommandLoop();
            }
            timed->Release();
            job.exitCode = 0;
        }
    } else {
        std::fprintf(stderr, "BenchDevice: no connection on port %u\n", port);
    }
    g_log = nullptr;
    if (floors != nullptr) {
        // The viewer side measures the floors before it closes; a host left waiting for them
        // ends with the process.
        WaitForSingleObject(floors, 1000);
        CloseHandle(floors);
    }

    if (service != nullptr) {
        TerminateProcess(service, 0);
        WaitForSingleObject(service, 10000);
        CloseHandle(service);
    }

    report.frames = AnalyseDeviceLog(log.Events());
    for (const Event& e : log.Events())
        if (e.kind == EventKind::Inject) {
            report.injectMs.push_back(TicksToMs(e.end - e.begin));
            if (e.value != 0)
                report.injectPressMs.push_back(TicksToMs(e.end - e.begin));
        }
    if (!SaveDeviceReport(Narrow(args.Get(L"report")), report)) {
        std::fprintf(stderr, "BenchDevice: could not write the report\n");
        job.exitCode = 1;
    }
}

DWORD WINAPI ServeThread(void* parameter)
{
    auto* job = static_cast<ServeJob*>(parameter);
    Serve(*job);
    PostThreadMessageW(job->uiThread, WM_QUIT, 0, 0);
    return 0;
}

int RunServe(const Arguments& args)
{
    ScreenKind kind = ScreenKind::Ui;
    if (!ParseScreenKind(args.Get(L"kind").c_str(), &kind) || args.Get(L"report").empty() ||
        args.GetInt(L"port", 0) <= 0) {
        std::fprintf(stderr, "BenchDevice serve: needs --kind, --port and --report\n");
        return 2;
    }
    ContentWindow content;
    if (!content.Create(kind)) {
        std::fprintf(stderr, "BenchDevice: no content window\n");
        return 1;
    }
    // Let the window reach the screen before anything captures it.
    const int64_t shown = Now();
    MSG msg;
    while (MsSince(shown) < 500) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }

    ServeJob job{args, GetCurrentThreadId(), 1};
    HANDLE worker = CreateThread(nullptr, 0, ServeThread, &job, 0, nullptr);
    if (worker == nullptr)
        return 1;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    return job.exitCode;
}

int RunLaunch(const Arguments& args)
{
    const std::wstring desktop = args.Get(L"desktop");
    int width = 0, height = 0;
    if (desktop.empty() || !ParseSize(args.Get(L"size"), &width, &height) || args.Rest().empty()) {
        std::fprintf(stderr, "BenchDevice launch: needs --desktop, --size and -- serve ...\n");
        return 2;
    }
    if (!SetVirtualDesktopSize(desktop, width, height))
        return 1;
    std::wstring line = QuoteArgument(ThisExecutablePath());
    for (const std::wstring& word : args.Rest())
        line += L" " + QuoteArgument(word);
    HANDLE child = StartInDesktop(desktop, line);
    if (child == nullptr)
        return 1;
    WaitForSingleObject(child, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    return static_cast<int>(code);
}

} // namespace

int wmain()
{
    const Arguments args = Arguments::FromProcess();
    if (args.Verb() == L"launch")
        return RunLaunch(args);
    if (args.Verb() == L"serve")
        return RunServe(args);
    std::fprintf(stderr, "usage: BenchDevice launch|serve ...\n");
    return 2;
}
