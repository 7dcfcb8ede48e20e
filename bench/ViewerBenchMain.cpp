// FramePipelineBench.exe: the viewer side of the frame-pipeline benchmark.
//
//   FramePipelineBench.exe WIDTH HEIGHT HOST_PORT FLOOR_PORT FRAMES ROWS
//       Puts the real CQuorvantView in a window of the screen's size and measures:
//       1. the instrumented chain: the view's own FetchFrame and input handlers over the
//          stand-in TCP stream to the benchmark's device host (BenchDevice.exe serve), which
//          runs the device library's CScreenServer; both ends log their stage times;
//       2. the platform floors on this side: the paint blit and zlib on the frame's payload, and
//          the transport floor against the host's reply server on FLOOR_PORT;
//       3. the shipped chain: the view's Connect through RAPI.DLL, the device service and
//          Pellisard.dll, timed from outside only.
//       Every sample and the event logs go to the raw rows file ROWS; bench/report.py joins
//       them with the host's and makes the tables.
#include <winsock2.h>
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DialogDismisser.h"
#include "EventLog.h"
#include "ImageHeader.h"
#include "PlatformFloors.h"
#include "QuorvantView.h"
#include "RawRows.h"
#include "Stopwatch.h"
#include "TcpRapiStream.h"
#include "TimedStream.h"
#include "TransportFloor.h"
#include "ViewProbe.h"
#include "ZlibProbe.h"

using namespace bench;

namespace {

struct Settings {
    int width = 0;
    int height = 0;
    uint16_t hostPort = 0;
    uint16_t floorPort = 0;
    int frames = 60;
    int warmup = 5;
};

// Runs everything waiting on this thread except poll ticks: the benchmark decides when the
// view fetches.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void PumpFor(double ms)
{
    const int64_t start = Now();
    while (MsSince(start) < ms) {
        Pump();
        Sleep(5);
    }
}

// Dispatches messages until the view has returned from `count` messages of this kind.
bool DispatchUntil(const ViewProbe& probe, UINT message, unsigned count)
{
    const int64_t start = Now();
    while (probe.Handled(message) < count) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER)
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (MsSince(start) > 10000) {
            return false;
        } else {
            WaitMessage();
        }
    }
    return true;
}

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateHostWindow(int width, int height)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QuorvantBenchViewer";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"Quorvant frame-pipeline benchmark", WS_POPUP | WS_VISIBLE, 0, 0,
                           width, height, nullptr, nullptr, wc.hInstance, nullptr);
}

class Bench {
public:
    explicit Bench(const Settings& s) : m_s(s) {}
    ~Bench()
    {
        CloseInstrumented();
        m_probe.reset();
        if (m_view.m_hWnd != nullptr)
            m_view.DestroyWindow();
        if (m_host != nullptr)
            DestroyWindow(m_host);
    }

    bool Open()
    {
        m_host = CreateHostWindow(m_s.width, m_s.height);
        if (m_host == nullptr)
            return false;
        RECT rect = {0, 0, m_s.width, m_s.height};
        if (m_view.Create(m_host, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0) ==
            nullptr)
            return false;
        m_probe = std::make_unique<ViewProbe>(m_view.m_hWnd, &m_log);
        PumpFor(300);
        return true;
    }

    // Returns how many fetches failed.
    int Fetches(EventLog& log, int count)
    {
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            const int64_t begin = Now();
            const HRESULT hr = m_view.FetchFrame();
            log.Add(EventKind::Fetch, begin, Now());
            failed += FAILED(hr) ? 1 : 0;
            ::KillTimer(m_view.m_hWnd, CQuorvantView::IDT_POLL);
            Pump();
        }
        return failed;
    }

    // Presses, each followed by a release that is not timed: all at the screen's centre, or
    // with travel at spread positions, so that the handheld's pointer moves before each press.
    bool Clicks(EventLog& log, int count, bool travel)
    {
        for (int i = 0; i < count; ++i) {
            const int x = travel ? (m_s.width / 8) + (i * 37) % (m_s.width * 3 / 4) : m_s.width / 2;
            const int y = travel ? (m_s.height / 8) + (i * 53) % (m_s.height * 3 / 4) : m_s.height / 2;
            const LPARAM where = MAKELPARAM(x, y);
            const int64_t begin = Now();
            PostMessageW(m_view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
            if (!DispatchUntil(*m_probe, WM_LBUTTONDOWN, m_probe->Handled(WM_LBUTTONDOWN) + 1))
                return false;
            log.Add(EventKind::Input, begin, Now());
            PostMessageW(m_view.m_hWnd, WM_LBUTTONUP, 0, where);
            if (!DispatchUntil(*m_probe, WM_LBUTTONUP, m_probe->Handled(WM_LBUTTONUP) + 1))
                return false;
            ::KillTimer(m_view.m_hWnd, CQuorvantView::IDT_POLL);
            Pump();
        }
        return true;
    }

    // The view on the stand-in TCP stream to the benchmark's device host, both ends logging.
    bool OpenInstrumented()
    {
        CSocket socket;
        const int64_t start = Now();
        while (!(socket = ConnectLoopback(m_s.hostPort)).Valid()) {
            if (MsSince(start) > 90000)
                return false;
            PumpFor(200);
        }
        CTcpRapiStream* tcp = CTcpRapiStream::Create(std::move(socket));
        if (tcp == nullptr)
            return false;
        m_timed = new (std::nothrow) TimedStream(tcp, m_log);
        tcp->Release();
        if (m_timed == nullptr)
            return false;
        // The view holds the benchmark's reference while attached; m_timed stays for the log.
        m_view.AttachStream(m_timed);
        m_view.SetLButtonDown(false);
        return true;
    }

    void RunInstrumented()
    {
        SetUncompressLog(&m_log);
        m_timed->CaptureNextPayload();
        Fetches(m_log, m_s.warmup);
        Fetches(m_log, m_s.frames);
        m_clicksOk = Clicks(m_log, m_s.frames, false) && Clicks(m_log, m_s.frames, true);
        SetUncompressLog(nullptr);
        // The view lets go of the stream, so that it can connect the shipped way; the host's
        // connection stays open, because the host ends the shipped service when it closes.
        m_view.DetachStream();
    }

    void CloseInstrumented()
    {
        if (m_timed == nullptr)
            return;
        // Closed as the viewer closes any connection, by the view's own Disconnect, after a
        // shipped connection that may still be open.
        m_view.Disconnect();
        m_view.AttachStream(m_timed);
        m_timed = nullptr;
        m_view.Disconnect();
    }

    void MeasureViewerFloors(RawRows& rows)
    {
        rows.Values("floor_paint_blit", MeasurePaintBlit(m_view.m_hWnd, m_s.width, m_s.height, m_s.frames));
        const std::vector<BYTE>& packed = m_timed != nullptr ? m_timed->CapturedPayload() : std::vector<BYTE>();
        const DWORD image = SectionBytes(m_s.width, m_s.height, 16);
        if (packed.empty() || image == 0)
            return;
        std::vector<uint8_t> payload(FRAME_INFO_SIZE + static_cast<size_t>(image));
        uLongf length = static_cast<uLongf>(payload.size());
        if (uncompress(payload.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
            length != payload.size())
            return;
        rows.Values("cost_dib_rebuild", MeasureDibRebuild(payload, m_s.frames));
        rows.Values("cost_paint_frame", MeasurePaintFrame(m_view.m_hWnd, m_s.width, m_s.height, m_s.frames));
        // On a window of its own: the host window's paint would reach the view inside it.
        if (HWND bare = CreateHostWindow(m_s.width, m_s.height)) {
            rows.Values("cost_invalidate_update", MeasureInvalidateAndUpdate(bare, m_s.frames));
            DestroyWindow(bare);
        }
        const ZlibFloors z = MeasureZlib(payload, m_s.frames);
        rows.Values("floor_compress", z.compressMs);
        rows.Values("floor_uncompress", z.uncompressMs);
        // A reply of the frame's bytes.
        const uint32_t cbReply = 12 + static_cast<uint32_t>(packed.size());
        const ReplyTimes replies = MeasureReplies(m_s.floorPort, cbReply, m_s.warmup, m_s.frames);
        if (replies.oneWriteMs.empty() || replies.stepsImmediateMs.empty() || replies.stepsCoalescedMs.empty())
            std::fprintf(stderr,
                         "FramePipelineBench: %dx%d: the transport floor was not measured: no answer on "
                         "127.0.0.1:%u, or a reply came back short\n",
                         m_s.width, m_s.height, m_s.floorPort);
        rows.Values("floor_transport", replies.oneWriteMs);
        rows.Values("reply_steps", replies.stepsImmediateMs);
        rows.Values("reply_coalesced", replies.stepsCoalescedMs);
    }

    // The shipped chain, timed from outside: nothing is wrapped but the view's window.
    void RunShipped(RawRows& rows)
    {
        EventLog log;
        m_probe->SetLog(&log);
        bool connected = false;
        {
            DialogDismisser dismisser(GetCurrentThreadId());
            connected = m_view.Connect();
        }
        if (!connected) {
            std::fprintf(stderr, "FramePipelineBench: the shipped chain did not connect\n");
            m_probe->SetLog(&m_log);
            return;
        }
        ::KillTimer(m_view.m_hWnd, CQuorvantView::IDT_POLL);
        Fetches(log, m_s.warmup);
        log.Clear();
        const int failed = Fetches(log, m_s.frames);
        const bool clicks = Clicks(log, m_s.frames, false);
        if (failed != 0)
            std::fprintf(stderr, "FramePipelineBench: %d of %d fetches of the shipped chain failed\n", failed,
                         m_s.frames);
        m_view.Disconnect();
        Pump();
        m_probe->SetLog(&m_log);
        rows.Events("shipped_event", log.Events());
        rows.Values("shipped_clicks_ok", {clicks ? 1.0 : 0.0});
    }

    const EventLog& Log() const { return m_log; }
    bool ClicksOk() const { return m_clicksOk; }
    const CQuorvantView& View() const { return m_view; }

private:
    const Settings& m_s;
    CWinsockSession m_winsock; // the connection to the host is made before any stream exists
    HWND m_host = nullptr;
    CQuorvantView m_view;
    std::unique_ptr<ViewProbe> m_probe;
    EventLog m_log;
    TimedStream* m_timed = nullptr;
    bool m_clicksOk = false;
};

int RunMeasure(int argc, wchar_t** argv)
{
    Settings s;
    if (argc == 7) {
        s.width = _wtoi(argv[1]);
        s.height = _wtoi(argv[2]);
        s.hostPort = static_cast<uint16_t>(_wtoi(argv[3]));
        s.floorPort = static_cast<uint16_t>(_wtoi(argv[4]));
        s.frames = _wtoi(argv[5]);
    }
    if (s.width <= 0 || s.height <= 0 || s.hostPort == 0 || s.floorPort == 0 || s.frames < 30) {
        std::fprintf(stderr, "usage: FramePipelineBench WIDTH HEIGHT HOST_PORT FLOOR_PORT FRAMES ROWS "
                             "(at least 30 frames)\n");
        return 2;
    }
    RawRows rows(argv[6]);
    rows.Values("settings", {static_cast<double>(s.frames), static_cast<double>(s.warmup)});
    // A run that fails still leaves what it measured, so that the table says what was not.
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "FramePipelineBench: %dx%d: %s\n", s.width, s.height, why);
        return 1;
    };

    Bench bench(s);
    if (!bench.Open())
        return fail("no view window");
    if (!bench.OpenInstrumented())
        return fail("the device host did not answer");
    bench.RunInstrumented();
    rows.Values("frame_size",
                {static_cast<double>(bench.View().FrameWidth()), static_cast<double>(bench.View().FrameHeight())});
    bench.MeasureViewerFloors(rows);
    bench.RunShipped(rows);
    bench.CloseInstrumented();
    rows.Values("clicks_ok", {bench.ClicksOk() ? 1.0 : 0.0});
    rows.Events("event", bench.Log().Events());
    return rows.Ok() ? 0 : fail("the raw rows could not be written");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunMeasure(argc, argv);
}
