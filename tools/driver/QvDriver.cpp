// Window driver for the demo and the end-to-end runs: works the windows and processes of the Wine prefix it
// runs in. Each command prints its answer and then a line "ok" or "error <reason>". With the
// command "serve" it reads commands line by line from standard input, so one process can
// answer many questions quickly.
//
//   pid NAME                      process id of the first process with that exe name
//   counts PID                    GDI objects and kernel handles of that process
//   guard PID                     arms that process's fault recorder: its first fault is
//                                 written to the file its QV_CRASH_RECORD names, and it ends
//   windows                       every window: hwnd parent pid visible l t r b class text
//   viewer [TIMEOUT_MS]           the viewer's frame, view, pid, view client (screen coords),
//                                 which scroll bars show (bars=H,V) and framed=1 once the
//                                 view's border and bars are laid out for its styles
//   post HWND MSG WPARAM LPARAM   PostMessageW
//   send HWND MSG WPARAM LPARAM [TIMEOUT_MS]   SendMessageTimeoutW, prints the result
//   timer N                       N synchronous WM_TIMER (IDT_POLL) to the view, prints ms
//   cycles N                      N times: Connect, one timer tick, Disconnect; prints ms
//   foreground HWND               SetForegroundWindow
//   place HWND X Y W H            SetWindowPos
//   display-mode W H              ChangeDisplaySettingsExW: turns the screen (a rotation)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HandleCount.h"
#include "RemoteProbe.h"
#include "WindowQueries.h"

namespace {

constexpr UINT kConnect = 32775, kDisconnect = 32776;

std::string Utf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return s;
}

std::wstring Wide(const std::string& s)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

ULONG_PTR Number(const std::string& s)
{
    return static_cast<ULONG_PTR>(std::strtoll(s.c_str(), nullptr, 0));
}

std::wstring ProbePath()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + L"QvResourceProbe.dll";
}

class Driver {
public:
    // Runs one command; false ends a serving loop.
    bool Run(const std::vector<std::string>& args)
    {
        std::ostringstream out;
        std::string error;
        if (args.empty())
            error = "no command";
        else if (args[0] == "quit")
            return false;
        else
            error = Dispatch(args, out);
        std::fputs(out.str().c_str(), stdout);
        m_failed = !error.empty();
        if (error.empty())
            std::fputs("ok\n", stdout);
        else
            std::printf("error %s\n", error.c_str());
        std::fflush(stdout);
        return true;
    }

private:
    using Args = std::vector<std::string>;
    using Handler = std::string (Driver::*)(const Args&, std::ostringstream&);

    struct Command {
        const char* name;
        size_t minArgs; // arguments after the command word
        Handler handler;
    };

    std::string Dispatch(const Args& a, std::ostringstream& out)
    {
        static const Command kCommands[] = {
            {"pid", 1, &Driver::ProcessId},    {"counts", 1, &Driver::Counts},
            {"guard", 1, &Driver::Guard},      {"windows", 0, &Driver::Windows},
            {"viewer", 0, &Driver::Viewer},    {"post", 4, &Driver::Post},
            {"send", 4, &Driver::SendCommand}, {"timer", 1, &Driver::Timer},
            {"cycles", 1, &Driver::Cycles},    {"foreground", 1, &Driver::Foreground},
            {"place", 5, &Driver::Place},      {"display-mode", 2, &Driver::DisplayMode},
        };
        for (const Command& c : kCommands)
            if (a[0] == c.name && a.size() > c.minArgs)
                return (this->*c.handler)(a, out);
        return "unknown command or missing arguments: " + a[0];
    }

    std::string ProcessId(const Args& a, std::ostringstream& out)
    {
        const DWORD pid = FindProcessId(Wide(a[1]));
        if (!pid)
            return "no such process";
        out << pid << "\n";
        return std::string();
    }

    std::string Counts(const Args& a, std::ostringstream& out)
    {
        const DWORD pid = static_cast<DWORD>(Number(a[1]));
        int gdi = 0;
        int handles = -1;
        const std::string error = WithProbe(pid, [&](CRemoteProbe& probe) {
            handles = SystemHandleCount(pid);
            return handles < 0 || probe.CountGdiObjects(gdi);
        });
        if (!error.empty())
            return error;
        if (handles < 0)
            return "the system handle table cannot be read";
        out << "gdi=" << gdi << " handles=" << handles << "\n";
        return std::string();
    }

    std::string Guard(const Args& a, std::ostringstream&)
    {
        return WithProbe(static_cast<DWORD>(Number(a[1])), [](CRemoteProbe& probe) { return probe.ArmCrashGuard(); });
    }

    std::string Windows(const Args&, std::ostringstream& out)
    {
        for (const WindowEntry& e : ListWindows()) {
            const RECT& r = e.screenRect;
            out << reinterpret_cast<ULONG_PTR>(e.hwnd) << "\t" << reinterpret_cast<ULONG_PTR>(e.parent) << "\t"
                << e.pid << "\t" << e.visible << "\t" << r.left << "\t" << r.top << "\t" << r.right << "\t"
                << r.bottom << "\t" << Utf8(e.className) << "\t" << Utf8(e.text) << "\n";
        }
        return std::string();
    }

    std::string Viewer(const Args& a, std::ostringstream& out)
    {
        ViewerWindows v;
        if (!FindViewer(a.size() > 1 ? static_cast<DWORD>(Number(a[1])) : 0, v))
            return "no viewer window";
        const RECT& r = v.viewClient;
        out << "frame=" << reinterpret_cast<ULONG_PTR>(v.frame) << " view=" << reinterpret_cast<ULONG_PTR>(v.view)
            << " pid=" << v.pid << " client=" << r.left << "," << r.top << "," << r.right << "," << r.bottom
            << " bars=" << v.hscroll << "," << v.vscroll << " framed=" << v.framed << "\n";
        return std::string();
    }

    std::string Post(const Args& a, std::ostringstream&)
    {
        if (!PostMessageW(Hwnd(a[1]), static_cast<UINT>(Number(a[2])), Number(a[3]), Number(a[4])))
            return "PostMessageW failed";
        return std::string();
    }

    std::string SendCommand(const Args& a, std::ostringstream& out)
    {
        DWORD_PTR result = 0;
        const UINT timeout = a.size() > 5 ? static_cast<UINT>(Number(a[5])) : 10000;
        if (!SendMessageTimeoutW(Hwnd(a[1]), static_cast<UINT>(Number(a[2])), Number(a[3]), Number(a[4]), SMTO_NORMAL,
                                 timeout, &result))
            return "SendMessageTimeoutW failed or timed out";
        out << static_cast<LONG_PTR>(result) << "\n";
        return std::string();
    }

    std::string Timer(const Args& a, std::ostringstream& out)
    {
        return Repeat(Number(a[1]), out, [](const ViewerWindows& v) { return Send(v.view, WM_TIMER, 1); });
    }

    std::string Cycles(const Args& a, std::ostringstream& out)
    {
        return Repeat(Number(a[1]), out, [](const ViewerWindows& v) {
            return Send(v.frame, WM_COMMAND, kConnect) && Send(v.view, WM_TIMER, 1) &&
                   Send(v.frame, WM_COMMAND, kDisconnect);
        });
    }

    std::string Foreground(const Args& a, std::ostringstream&)
    {
        if (!SetForegroundWindow(Hwnd(a[1])))
            return "SetForegroundWindow failed";
        return std::string();
    }

    std::string Place(const Args& a, std::ostringstream&)
    {
        if (!SetWindowPos(Hwnd(a[1]), nullptr, static_cast<int>(Number(a[2])), static_cast<int>(Number(a[3])),
                          static_cast<int>(Number(a[4])), static_cast<int>(Number(a[5])),
                          SWP_NOZORDER | SWP_NOACTIVATE))
            return "SetWindowPos failed";
        return std::string();
    }

    std::string DisplayMode(const Args& a, std::ostringstream&)
    {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(Number(a[1]));
        mode.dmPelsHeight = static_cast<DWORD>(Number(a[2]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
        if (result != DISP_CHANGE_SUCCESSFUL)
            return "ChangeDisplaySettingsExW returned " + std::to_string(result);
        return std::string();
    }

    // Runs one call on the probe of that process; a failed call drops the probe, so the next
    // command loads a fresh one. Empty on success, else the reason.
    template <typename Call>
    std::string WithProbe(DWORD pid, Call call)
    {
        std::string why;
        CRemoteProbe* probe = Probe(pid, why);
        if (probe == nullptr)
            return why;
        if (!call(*probe)) {
            why = probe->Error();
            m_probes.erase(pid);
        }
        return why;
    }

    // The probe loaded into that process, loaded now if it is not yet; null with the reason.
    CRemoteProbe* Probe(DWORD pid, std::string& why)
    {
        auto& probe = m_probes[pid];
        if (!probe) {
            auto fresh = std::make_unique<CRemoteProbe>(pid);
            if (!fresh->Attach(ProbePath())) {
                why = fresh->Error();
                m_probes.erase(pid);
                return nullptr;
            }
            probe = std::move(fresh);
        }
        return probe.get();
    }

    static HWND Hwnd(const std::string& s) { return reinterpret_cast<HWND>(Number(s)); }

    static bool Send(HWND hwnd, UINT msg, WPARAM wp)
    {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(hwnd, msg, wp, 0, SMTO_NORMAL, 15000, &result) != 0;
    }

    template <typename Step>
    static std::string Repeat(ULONG_PTR n, std::ostringstream& out, Step step)
    {
        ViewerWindows v;
        if (!FindViewer(0, v))
            return "no viewer window";
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        for (ULONG_PTR i = 0; i < n; ++i)
            if (!step(v))
                return "step " + std::to_string(i) + " failed or timed out";
        QueryPerformanceCounter(&t1);
        out << (t1.QuadPart - t0.QuadPart) * 1000.0 / f.QuadPart << "\n";
        return std::string();
    }

    std::map<DWORD, std::unique_ptr<CRemoteProbe>> m_probes;

public:
    bool m_failed = false;
};

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string p; in >> p;)
        parts.push_back(p);
    return parts;
}

} // namespace

int main(int argc, char** argv)
{
    Driver driver;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "serve")
        return driver.Run(args), driver.m_failed ? 1 : 0;
    char line[4096];
    while (std::fgets(line, sizeof line, stdin))
        if (!driver.Run(Split(line)))
            break;
    return 0;
}
