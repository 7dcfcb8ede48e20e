// Reads the clipboard's bitmap from another process (clipboard_probe.exe beside the test
// program), while this process, the clipboard owner, keeps running and handling messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ClipboardPicture {
    int exitCode = -1; // the probe's: 0 bitmap read, 2 no bitmap, 3 not opened, 4 unreadable
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline std::wstring BesideThisProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

inline ClipboardPicture ReadClipboardElsewhere()
{
    ClipboardPicture picture;
    wchar_t tempDir[MAX_PATH] = {}, file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempDir);
    GetTempFileNameW(tempDir, L"qvc", 0, file);

    // Test programs that run from a folder of their own find the probe one folder up.
    std::wstring probe = BesideThisProgram(L"clipboard_probe.exe");
    if (GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES)
        probe = BesideThisProgram(L"..\\clipboard_probe.exe");
    std::wstring command = L"\"" + probe + L"\" \"" + file + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        DeleteFileW(file);
        return picture;
    }
    // The owner keeps handling its messages while the other process reads.
    const DWORD deadline = GetTickCount() + 30000;
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    picture.exitCode = static_cast<int>(code);

    if (FILE* in = _wfopen(file, L"rb")) {
        int size[2] = {};
        if (std::fread(size, sizeof(size), 1, in) == 1 && size[0] > 0 && size[1] > 0) {
            picture.width = size[0];
            picture.height = size[1];
            picture.pixels.resize(static_cast<size_t>(size[0]) * size[1]);
            // A picture cut short has no size either, so that no check reads its pixels.
            if (std::fread(picture.pixels.data(), 4, picture.pixels.size(), in) != picture.pixels.size()) {
                picture.pixels.clear();
                picture.width = picture.height = 0;
            }
        }
        std::fclose(in);
    }
    DeleteFileW(file);
    return picture;
}

// The 24-bit colour a 16-bit 5-5-5 value stands for, each channel scaled to 0-255.
inline uint32_t Rgb555To888(uint16_t v)
{
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
}

// Whether two colours agree within one 5-bit step per channel (GDI may round either way).
inline bool SameColour(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (ca - cb > 8 || cb - ca > 8)
            return false;
    }
    return true;
}
