// BenchDevice.exe: the handheld side of the frame-pipeline benchmark.
//
//   launch NAME WIDTH HEIGHT serve ...
//       gives the prefix's virtual desktop NAME that size and runs "serve ..." inside it.
//   serve KIND PORT FLOOR_PORT RUNS ROWS SNAPSHOT SERVICE
//       covers the screen with content of KIND (ui, photo, blank), writes its floors and
//       fixed costs to the raw rows file ROWS and the screen to SNAPSHOT (the bitmap header and
//       bits), starts the shipped device service (the command line SERVICE) beside it, then
//       serves one connection on 127.0.0.1:PORT with the device library's own CScreenServer
//       over the stand-in TCP stream, timing its screen blit, compression and input through
//       the library's platform table. When the connection ends it adds that log to ROWS and
//       exits. It also serves the transport floor's replies (TransportFloor.h) on
//       127.0.0.1:FLOOR_PORT, one connection per style.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "ContentWindow.h"
#include "DevicePlatform.h"
#include "EventLog.h"
#include "HandheldInput.h"
#include "LoopbackListener.h"
#include "PlatformFloors.h"
#include "RawRows.h"
#include "ResourceGuards.h"
#include "ScreenServer.h"
#include "Stopwatch.h"
#include "TcpRapiStream.h"
#include "TimedStream.h"
#include "TransportFloor.h"
#include "VirtualDesktop.h"

using namespace bench;

namespace {

// The library's table with the timed calls, which find the log through it.
struct TimedTable : DevicePlatform {
    EventLog* log;
};
EventLog& LogOf(const DevicePlatform* os)
{
    return *static_cast<const TimedTable*>(os)->log;
}

BOOL TimedBitBlt(const DevicePlatform* os, HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                 DWORD rop)
{
    const int64_t begin = Now();
    const BOOL ok = SystemPlatform().bitBlt(&SystemPlatform(), dest, x, y, width, height, source, sx, sy, rop);
    LogOf(os).Add(EventKind::ScreenBlit, begin, Now());
    return ok;
}

int TimedCompress(const DevicePlatform* os, unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                  unsigned long sourceLen)
{
    const int64_t begin = Now();
    const int rc = SystemPlatform().compress(&SystemPlatform(), dest, destLen, source, sourceLen);
    LogOf(os).Add(EventKind::Compress, begin, Now(), static_cast<uint32_t>(rc));
    return rc;
}

UINT TimedSendInput(const DevicePlatform* os, UINT count, INPUT* records, int recordSize)
{
    const int64_t begin = Now();
    // Played as the stand-in service plays a loaded device library's records.
    const UINT sent = HandheldSendInput(count, records, recordSize);
    const bool press = records != nullptr && records->type == INPUT_MOUSE &&
                       (records->mi.dwFlags & MOUSEEVENTF_LEFTDOWN) != 0;
    LogOf(os).Add(EventKind::Inject, begin, Now(), press ? 1 : 0);
    return sent;
}

// The bitmap header and the bits, as they are: the report makes a .bmp file of them.
bool SaveScreenSnapshot(const wchar_t* path)
{
    const ScreenCopy copy;
    if (!copy.Ready() || !copy.Copy())
        return false;
    GdiFlush();
    const BITMAPINFOHEADER& header = copy.Section().Header();
    FILE* file = _wfopen(path, L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                         std::fwrite(copy.Section().Bits(), header.biSizeImage, 1, file) == 1;
    return std::fclose(file) == 0 && written;
}

DWORD WINAPI ReplyThread(void* parameter)
{
    std::unique_ptr<CSocket> socket(static_cast<CSocket*>(parameter));
    ServeReplies(std::move(*socket));
    return 0;
}

// What the floor thread is given, and owns: it may outlive the host's wait for it.
struct FloorJob {
    uint16_t port;
    CHandle served; // signalled once the host's own connection has ended
};

// The viewer side opens one connection per reply style and uses them in turn: each is served
// on a thread of its own. It comes only after its frames, taps and floors of its own, which
// take minutes on a loaded machine or with many frames, so the listener waits for it until
// the host's own connection has ended, not for a fixed time.

DWORD WINAPI FloorThread(void* parameter)
{
    const std::unique_ptr<FloorJob> job(static_cast<FloorJob*>(parameter));
    CWinsockSession winsock;
    LoopbackListener listener(job->port);
    if (!listener.Listening())
        std::fprintf(stderr, "BenchDevice: cannot listen on 127.0.0.1:%u for the transport floor\n", job->port);
    HANDLE servers[3] = {};
    int started = 0;
    while (listener.Listening() && started < 3 && WaitForSingleObject(job->served.Get(), 0) == WAIT_TIMEOUT) {
        std::unique_ptr<CSocket> socket(new (std::nothrow) CSocket(listener.Accept(200)));
        if (socket == nullptr)
            break;
        if (!socket->Valid())
            continue;
        servers[started] = CreateThread(nullptr, 0, ReplyThread, socket.get(), 0, nullptr);
        if (servers[started] == nullptr)
            break;
        socket.release(); // the thread owns it now
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        WaitForSingleObject(servers[i], INFINITE);
        CloseHandle(servers[i]);
    }
    return 0;
}

struct ServeJob {
    ScreenKind kind = ScreenKind::Ui;
    uint16_t port = 0;
    uint16_t floorPort = 0;
    int runs = 0;
    const wchar_t* rowsPath = nullptr;
    const wchar_t* snapshotPath = nullptr;
    const wchar_t* serviceLine = nullptr;
    DWORD uiThread = 0;
    int exitCode = 1;
};

void Serve(ServeJob& job)
{
    RawRows rows(job.rowsPath);
    rows.Values("screen", {static_cast<double>(GetSystemMetrics(SM_CXSCREEN)),
                           static_cast<double>(GetSystemMetrics(SM_CYSCREEN))});
    rows.Values("screen_blit_floor", MeasureScreenBlit(job.runs));
    rows.Values("screen_metrics", MeasureScreenMetrics(job.runs));
    rows.Values("capture_contexts", MeasureCaptureContexts(job.runs));
    rows.Values("flush_after_blit", MeasureFlushAfterBlit(job.runs));
    rows.Values("payload_layout", MeasurePayloadLayout(job.runs));
    if (!SaveScreenSnapshot(job.snapshotPath))
        std::fprintf(stderr, "BenchDevice: could not save %ls\n", job.snapshotPath);

    HANDLE service = StartProcess(job.serviceLine);
    if (service == nullptr)
        std::fprintf(stderr, "BenchDevice: could not start %ls\n", job.serviceLine);

    EventLog log;
    TimedTable platform;
    static_cast<DevicePlatform&>(platform) = SystemPlatform();
    platform.log = &log;
    platform.bitBlt = TimedBitBlt;
    platform.compress = TimedCompress;
    platform.sendInput = TimedSendInput;

    CHandle served(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE floors = nullptr;
    HANDLE servedCopy = nullptr;
    if (served.Get() != nullptr && DuplicateHandle(GetCurrentProcess(), served.Get(), GetCurrentProcess(),
                                                   &servedCopy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        std::unique_ptr<FloorJob> floorJob(new (std::nothrow) FloorJob{job.floorPort, CHandle(servedCopy)});
        if (floorJob != nullptr) {
            floors = CreateThread(nullptr, 0, FloorThread, floorJob.get(), 0, nullptr);
            if (floors != nullptr)
                floorJob.release(); // the thread owns it now
        }
    }

    CWinsockSession winsock;
    CSocket socket = AcceptOneLoopback(job.port, 60000);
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
        std::fprintf(stderr, "BenchDevice: no connection on port %u\n", job.port);
    }
    if (floors != nullptr) {
        // The viewer side measures the floors before it closes; a host left waiting for them
        // ends with the process.
        SetEvent(served.Get());
        WaitForSingleObject(floors, 1000);
        CloseHandle(floors);
    }

    if (service != nullptr) {
        TerminateProcess(service, 0);
        WaitForSingleObject(service, 10000);
        CloseHandle(service);
    }

    rows.Events("event", log.Events());
    if (!rows.Ok()) {
        std::fprintf(stderr, "BenchDevice: could not write %ls\n", job.rowsPath);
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

int RunServe(int argc, wchar_t** argv)
{
    ServeJob job;
    if (argc != 9 || !ParseScreenKind(argv[2], &job.kind)) {
        std::fprintf(stderr, "BenchDevice serve: needs KIND PORT FLOOR_PORT RUNS ROWS SNAPSHOT SERVICE\n");
        return 2;
    }
    job.port = static_cast<uint16_t>(_wtoi(argv[3]));
    job.floorPort = static_cast<uint16_t>(_wtoi(argv[4]));
    job.runs = _wtoi(argv[5]);
    job.rowsPath = argv[6];
    job.snapshotPath = argv[7];
    job.serviceLine = argv[8];
    job.uiThread = GetCurrentThreadId();

    ContentWindow content;
    if (!content.Create(job.kind)) {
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

int RunLaunch(int argc, wchar_t** argv)
{
    const int width = argc > 4 ? _wtoi(argv[3]) : 0;
    const int height = argc > 4 ? _wtoi(argv[4]) : 0;
    if (argc < 6 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "BenchDevice launch: needs NAME WIDTH HEIGHT serve ...\n");
        return 2;
    }
    if (!SetVirtualDesktopSize(argv[2], width, height))
        return 1;
    std::wstring line = QuoteArgument(ThisExecutablePath());
    for (int i = 5; i < argc; ++i)
        line += L" " + QuoteArgument(argv[i]);
    HANDLE child = StartInDesktop(argv[2], line);
    if (child == nullptr)
        return 1;
    WaitForSingleObject(child, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    return static_cast<int>(code);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"launch")
        return RunLaunch(argc, argv);
    if (verb == L"serve")
        return RunServe(argc, argv);
    std::fprintf(stderr, "usage: BenchDevice launch|serve ...\n");
    return 2;
}
