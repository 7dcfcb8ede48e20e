// A separate process that reads the bitmap on the clipboard, as another program would, and
// writes its size and pixels to a file: width, height (32-bit each), then width x height
// 32-bit pixels, top row first. Exit code 0 when a bitmap was read, 2 when the clipboard
// holds none, 3 when it could not be opened, 4 when the bitmap could not be read.
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 1;
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        opened = OpenClipboard(nullptr) != FALSE;
        if (!opened)
            Sleep(20);
    }
    if (!opened)
        return 3;

    int rc = 0;
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info = {};
    std::vector<DWORD> pixels;
    if (bitmap == nullptr) {
        rc = 2;
    } else if (GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        rc = 4;
    } else {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = info.bmWidth;
        bmi.bmiHeader.biHeight = -info.bmHeight; // top row first
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        pixels.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
        HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, bitmap, 0, info.bmHeight, pixels.data(), &bmi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows != info.bmHeight)
            rc = 4;
    }
    CloseClipboard();

    FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr)
        return 1;
    const int size[2] = {rc == 0 ? static_cast<int>(info.bmWidth) : 0, rc == 0 ? static_cast<int>(info.bmHeight) : 0};
    std::fwrite(size, sizeof(size), 1, out);
    if (rc == 0)
        std::fwrite(pixels.data(), sizeof(DWORD), pixels.size(), out);
    std::fclose(out);
    return rc;
}
