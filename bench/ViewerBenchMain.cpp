// FramePipelineBench.exe: the viewer side of the frame-pipeline benchmark.
//
//   measure --size WxH --kind K --host-port P --report FILE --results FILE
//           [--frames N] [--warmup N] [--shipped] [--dump FILE] [--floor-port Q] [--load L]
//       Puts the real CQuorvantView in a window of the screen's size and measures:
//       1. the instrumented chain: the view's own FetchFrame and input handlers over the
//          stand-in TCP stream to the benchmark's device host (BenchDevice.exe serve), which
//          runs the device library's CScreenServer; both ends log their stage times;
//       2. the platform floors on this side: the paint blit and zlib on the frame's payload, and
//          with --floor-port the transport floor against the host's reply server there;
//       3. with --shipped, the shipped chain: the view's Connect through RAPI.DLL, the device
//          service and Pellisard.dll, timed from outside only.
//       Then reads the host's report and appends one row of medians to the results file.
//   table --results FILE
//       Prints the results file as markdown.
#include <winsock2.h>
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Arguments.h"
#include "DeviceReport.h"
#include "DialogDismisser.h"
#include "EventLog.h"
#include "FrameAnalysis.h"
#include "ImageHeader.h"
#include "Median.h"
#include "PlatformFloors.h"
#include "QuorvantView.h"
#include "ResultTable.h"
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
    std::wstring kind;
    uint16_t hostPort = 0;
    std::string reportPath;
    std::string resultsPath;
    int frames = 60;
    int warmup = 5;
    bool shipped = false;
    std::string dumpPath;
    uint16_t floorPort = 0;
    std::wstring loadAverage; // as the script read it when the row started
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
        m_view.m_bLButtonDown = false;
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

    void MeasureViewerFloors(ResultRow& row)
    {
        row.floorPaintBlitMs = Median(MeasurePaintBlit(m_view.m_hWnd, m_s.width, m_s.height, m_s.frames));
        const std::vector<BYTE>& packed = m_timed != nullptr ? m_timed->CapturedPayload() : std::vector<BYTE>();
        const DWORD image = SectionBytes(m_s.width, m_s.height, 16);
        if (packed.empty() || image == 0)
            return;
        std::vector<uint8_t> payload(FRAME_INFO_SIZE + static_cast<size_t>(image));
        uLongf length = static_cast<uLongf>(payload.size());
        if (uncompress(payload.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
            length != payload.size())
            return;
        row.costDibRebuildMs = Median(MeasureDibRebuild(payload, m_s.frames));
        row.costPaintFrameMs = Median(MeasurePaintFrame(m_view.m_hWnd, m_s.width, m_s.height, m_s.frames));
        // On a window of its own: the host window's paint would reach the view inside it.
        if (HWND bare = CreateHostWindow(m_s.width, m_s.height)) {
            row.costInvalidateUpdateMs = Median(MeasureInvalidateAndUpdate(bare, m_s.frames));
            DestroyWindow(bare);
        }
        const ZlibFloors z = MeasureZlib(payload, m_s.frames);
        row.floorCompressMs = Median(z.compressMs);
        row.floorUncompressMs = Median(z.uncompressMs);
        if (m_s.floorPort != 0) {
            // A reply of the frame's bytes.
            const uint32_t cbReply = 12 + static_cast<uint32_t>(packed.size());
            const ReplyTimes replies = MeasureReplies(m_s.floorPort, cbReply, m_s.warmup, m_s.frames);
            row.floorTransportMs = Median(replies.oneWriteMs);
            row.replyStepsMs = Median(replies.stepsImmediateMs);
            row.replyCoalescedMs = Median(replies.stepsCoalescedMs);
        }
    }

    // The shipped chain, timed from outside: nothing is wrapped but the view's window.
    void RunShipped(ResultRow& row)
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

        // A fetch or click counts when the view painted inside it.
        std::vector<double> fetches, inputs;
        const std::vector<Event>& events = log.Events();
        for (const Event& e : events) {
            if (e.kind != EventKind::Fetch && e.kind != EventKind::Input)
                continue;
            int64_t paintEnd = 0;
            for (const Event& p : events)
                if (p.kind == EventKind::Paint && p.begin >= e.begin && p.end <= e.end)
                    paintEnd = p.end;
            if (paintEnd == 0)
                continue;
            (e.kind == EventKind::Fetch ? fetches : inputs).push_back(TicksToMs(paintEnd - e.begin));
        }
        if (fetches.size() < static_cast<size_t>(m_s.frames))
            std::fprintf(stderr, "FramePipelineBench: the shipped chain painted %u of %d fetched frames\n",
                         static_cast<unsigned>(fetches.size()), m_s.frames);
        row.shippedFetchMs = Median(fetches);
        if (clicks)
            row.shippedInputMs = Median(inputs);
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

// Joins both ends' frames into medians. Frame n of the view is frame n of the device.
void FillStages(const Settings& s, const std::vector<ViewFrame>& view, const DeviceReport& device, ResultRow& row)
{
    std::vector<double> capture, blit, compress, transfer, uncompress, rebuild, paint, fetch, bytes;
    std::vector<double> input, inputTravel;
    const size_t n = view.size() < device.frames.size() ? view.size() : device.frames.size();
    size_t inputs = 0; // taps seen so far: the first s.frames at one spot, then those that travel
    for (size_t i = static_cast<size_t>(s.warmup); i < n; ++i) {
        const ViewFrame& v = view[i];
        const DeviceFrame& d = device.frames[i];
        if (v.cause == FrameCause::Input) {
            const bool atOneSpot = inputs++ < static_cast<size_t>(s.frames);
            if (v.painted && d.encoded)
                (atOneSpot ? input : inputTravel).push_back(v.totalMs);
            continue;
        }
        if (!v.painted || !d.encoded)
            continue;
        if (v.cause != FrameCause::Fetch)
            continue;
        capture.push_back(d.captureMs);
        blit.push_back(d.blitMs);
        compress.push_back(d.compressMs);
        transfer.push_back(v.waitMs - d.computeMs);
        uncompress.push_back(v.uncompressMs);
        rebuild.push_back(v.rebuildMs);
        paint.push_back(v.paintMs);
        fetch.push_back(v.totalMs);
        bytes.push_back(static_cast<double>(v.cbCompressed));
    }
    row.frames = static_cast<int>(fetch.size());
    row.captureMs = Median(capture);
    row.captureBlitMs = Median(blit);
    row.compressMs = Median(compress);
    row.transferMs = Median(transfer);
    row.uncompressMs = Median(uncompress);
    row.rebuildMs = Median(rebuild);
    row.paintMs = Median(paint);
    row.fetchMs = Median(fetch);
    row.inputMs = Median(input);
    row.inputTravelMs = Median(inputTravel);
    // The presses in the order they were made: the instrumented chain's taps at one spot, then
    // those that travel (the shipped chain's go to its own service).
    const std::vector<double>& presses = device.injectPressMs;
    const size_t half = presses.size() < static_cast<size_t>(s.frames) ? presses.size() : s.frames;
    row.injectMs = Median(std::vector<double>(presses.begin(), presses.begin() + half));
    row.injectTravelMs = Median(std::vector<double>(presses.begin() + half, presses.end()));
    row.compressedBytes = Median(bytes);
    if (view.size() != device.frames.size())
        std::fprintf(stderr, "FramePipelineBench: %u frames on the view side, %u on the device side\n",
                     static_cast<unsigned>(view.size()), static_cast<unsigned>(device.frames.size()));
}

// Every frame of both ends, one line each, for looking behind a median.
void DumpFrames(const std::string& path, const std::vector<ViewFrame>& view, const DeviceReport& device)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return;
    std::fprintf(f, "frame\tcause\tpainted\twait\tuncompress\trebuild\tpaint\ttotal\tbytes\tencoded\tcapture\tblit\t"
                    "compress\tcompute\treply\n");
    static const char* causes[] = {"poll", "fetch", "input"};
    for (size_t i = 0; i < view.size(); ++i) {
        const ViewFrame& v = view[i];
        std::fprintf(f, "%u\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%u", static_cast<unsigned>(i),
                     causes[static_cast<int>(v.cause)], v.painted ? 1 : 0, v.waitMs, v.uncompressMs, v.rebuildMs,
                     v.paintMs, v.totalMs, v.cbCompressed);
        if (i < device.frames.size()) {
            const DeviceFrame& d = device.frames[i];
            std::fprintf(f, "\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f", d.encoded ? 1 : 0, d.captureMs, d.blitMs,
                         d.compressMs, d.computeMs, d.replyMs);
        }
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

bool WaitForReport(const std::string& path, DeviceReport* report)
{
    const int64_t start = Now();
    while (!LoadDeviceReport(path, report)) {
        if (MsSince(start) > 60000)
            return false;
        Sleep(100);
    }
    return true;
}

int RunMeasure(const Arguments& args)
{
    Settings s;
    s.kind = args.Get(L"kind");
    s.hostPort = static_cast<uint16_t>(args.GetInt(L"host-port", 0));
    s.reportPath = Narrow(args.Get(L"report"));
    s.resultsPath = Narrow(args.Get(L"results"));
    s.frames = args.GetInt(L"frames", 60);
    s.warmup = args.GetInt(L"warmup", 5);
    s.shipped = args.Has(L"shipped");
    s.dumpPath = Narrow(args.Get(L"dump"));
    s.floorPort = static_cast<uint16_t>(args.GetInt(L"floor-port", 0));
    s.loadAverage = args.Get(L"load");
    if (!ParseSize(args.Get(L"size"), &s.width, &s.height) || s.kind.empty() || s.hostPort == 0 ||
        s.reportPath.empty() || s.resultsPath.empty() || s.frames < 30 || s.warmup < 1) {
        std::fprintf(stderr, "FramePipelineBench measure: needs --size, --kind, --host-port, --report, --results "
                             "and at least 30 frames\n");
        return 2;
    }

    ResultRow row;
    row.width = s.width;
    row.height = s.height;
    row.kind = Narrow(s.kind);
    if (!s.loadAverage.empty())
        row.loadAverage = _wtof(s.loadAverage.c_str());

    // A run that fails still leaves its row, so that the table says what was not measured.
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "FramePipelineBench: %dx%d %s: %s\n", s.width, s.height, row.kind.c_str(), why);
        ResultRow empty;
        empty.width = s.width;
        empty.height = s.height;
        empty.kind = row.kind;
        AppendResultFile(s.resultsPath, empty);
        return 1;
    };

    Bench bench(s);
    if (!bench.Open())
        return fail("no view window");
    if (!bench.OpenInstrumented())
        return fail("the device host did not answer");
    bench.RunInstrumented();
    const int frameWidth = bench.View().m_nFrameWidth, frameHeight = bench.View().m_nFrameHeight;
    bench.MeasureViewerFloors(row);
    if (s.shipped)
        bench.RunShipped(row);
    bench.CloseInstrumented();

    DeviceReport device;
    if (!WaitForReport(s.reportPath, &device))
        return fail("no report from the device host");
    if (frameWidth != s.width || frameHeight != s.height || device.width != s.width || device.height != s.height) {
        std::fprintf(stderr, "FramePipelineBench: the frames were %dx%d, the device screen %dx%d\n", frameWidth,
                     frameHeight, device.width, device.height);
        return fail("the device screen did not have the size asked for");
    }
    row.floorScreenBlitMs = Median(device.screenBlitFloorMs);
    row.costScreenMetricsMs = Median(device.screenMetricsMs);
    row.costCaptureContextsMs = Median(device.captureContextsMs);
    row.costFlushAfterBlitMs = Median(device.flushAfterBlitMs);
    row.costPayloadLayoutMs = Median(device.payloadLayoutMs);
    const std::vector<ViewFrame> viewFrames = AnalyseViewLog(bench.Log().Events());
    FillStages(s, viewFrames, device, row);
    if (!s.dumpPath.empty())
        DumpFrames(s.dumpPath, viewFrames, device);
    if (!bench.ClicksOk())
        row.inputMs = kNotMeasured;

    if (!AppendResultFile(s.resultsPath, row)) {
        std::fprintf(stderr, "FramePipelineBench: could not write %s\n", s.resultsPath.c_str());
        return 1;
    }
    std::printf("%dx%d %s: %d frames, whole fetch %.2f ms, input to painted %.2f ms, shipped fetch %.2f ms\n",
                s.width, s.height, row.kind.c_str(), row.frames, row.fetchMs, row.inputMs, row.shippedFetchMs);
    return 0;
}

int RunTable(const Arguments& args)
{
    const std::vector<ResultRow> rows = ReadResultFile(Narrow(args.Get(L"results")));
    if (rows.empty()) {
        std::fprintf(stderr, "FramePipelineBench table: no results\n");
        return 1;
    }
    std::fputs(FormatMarkdown(rows).c_str(), stdout);
    return 0;
}

} // namespace

int wmain()
{
    const Arguments args = Arguments::FromProcess();
    if (args.Verb() == L"measure")
        return RunMeasure(args);
    if (args.Verb() == L"table")
        return RunTable(args);
    std::fprintf(stderr, "usage: FramePipelineBench measure|table ...\n");
    return 2;
}
