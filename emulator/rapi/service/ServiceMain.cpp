// RapiService.exe: plays the handheld's RAPI service on 127.0.0.1. Options:
//   --ready-file PATH   once listening, write the port number to PATH
// The port is QUORVANT_RAPI_PORT when set (0 takes a free one), the fixed default otherwise.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "RapiService.h"
#include "RapiWire.h"

namespace {

std::wstring OwnFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return L".";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

bool WriteReadyFile(const wchar_t* path, uint16_t port)
{
    // Written under another name and moved, so a reader never sees half a number.
    const std::wstring temporary = std::wstring(path) + L".tmp";
    FILE* f = _wfopen(temporary.c_str(), L"w");
    if (f == nullptr)
        return false;
    std::fprintf(f, "%u\n", static_cast<unsigned>(port));
    std::fclose(f);
    return MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* readyFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--ready-file") == 0 && i + 1 < argc)
            readyFile = argv[++i];
        else {
            std::fwprintf(stderr, L"usage: RapiService.exe [--ready-file PATH]\n");
            return 2;
        }
    }
    // A library that cannot be loaded must give an error result, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    CRapiService service(OwnFolder());
    const uint16_t port = rapiwire::ServicePort();
    if (!service.Listen(port)) {
        std::fwprintf(stderr, L"RapiService: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    std::fwprintf(stdout, L"RapiService: listening on 127.0.0.1:%u\n", static_cast<unsigned>(service.BoundPort()));
    std::fflush(stdout);
    if (readyFile != nullptr && !WriteReadyFile(readyFile, service.BoundPort()))
        return 1;
    service.Run();
    return 1;
}
