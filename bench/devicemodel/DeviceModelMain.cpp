// DeviceModel: the device library's screen request served natively, for counting the
// instructions one frame costs. The library's own CScreenServer, capture and compression code
// (its CMake targets, built natively) runs as built for the handheld, with a platform table of
// model calls: the screen copy copies rows of a prepared screen image (a snapshot of the
// benchmark's screen), bitmaps are plain memory, and the stream is a loop-back that asks for
// three frames. Under Callgrind only the second frame is counted: the first
// makes the bitmap and the buffers.
//
//   DeviceModel SCREEN.bmp      (16 bits per pixel, bottom-up, as the benchmark saves it)
// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <valgrind/callgrind.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "DIBSection.h"
#include "DevicePlatform.h"
#include "ImageHeader.h"
#include "Protocol.h"
#include "ScreenServer.h"

namespace {

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bits; // bottom-up rows, as the capture bitmap holds them
};
Screen g_screen;

// A DIB section here is just its block of pixels.
struct Section {
    std::vector<BYTE> bits;
    LONG width = 0;
    LONG height = 0;
};
Section* g_selected = nullptr; // what the memory context holds

HDC const kScreenDc = reinterpret_cast<HDC>(1);
HDC const kMemoryDc = reinterpret_cast<HDC>(2);
HGDIOBJ const kStockBitmap = reinterpret_cast<HGDIOBJ>(3);

int ModelGetSystemMetrics(const DevicePlatform*, int index)
{
    return index == SM_CXSCREEN ? g_screen.width : g_screen.height;
}
HDC ModelGetWindowDC(const DevicePlatform*, HWND) { return kScreenDc; }
int ModelReleaseDC(const DevicePlatform*, HWND, HDC) { return 1; }
HDC ModelCreateCompatibleDC(const DevicePlatform*, HDC) { return kMemoryDc; }
BOOL ModelDeleteDC(const DevicePlatform*, HDC) { return TRUE; }

HGDIOBJ ModelSelectObject(const DevicePlatform*, HDC, HGDIOBJ object)
{
    HGDIOBJ old = g_selected != nullptr ? static_cast<HGDIOBJ>(g_selected) : kStockBitmap;
    g_selected = object == kStockBitmap ? nullptr : static_cast<Section*>(object);
    return old;
}

HBITMAP ModelCreateDIBSection(const DevicePlatform*, HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD)
{
    Section* section = new Section;
    section->bits.resize(info->bmiHeader.biSizeImage);
    section->width = info->bmiHeader.biWidth;
    section->height = info->bmiHeader.biHeight;
    *bits = section->bits.data();
    return reinterpret_cast<HBITMAP>(section);
}

BOOL ModelDeleteObject(const DevicePlatform*, HGDIOBJ object)
{
    delete static_cast<Section*>(object);
    return TRUE;
}

// Reports a section as GDI does: its real row size and rows.
int ModelGetObject(const DevicePlatform*, HGDIOBJ object, int size, void* out)
{
    const Section* section = static_cast<const Section*>(object);
    if (section == nullptr || size != static_cast<int>(sizeof(DIBSECTION)) || section->height == 0)
        return 0;
    DIBSECTION report = {};
    report.dsBm.bmWidth = section->width;
    report.dsBm.bmHeight = section->height;
    report.dsBm.bmWidthBytes = static_cast<LONG>(section->bits.size() / static_cast<size_t>(std::abs(section->height)));
    report.dsBm.bmBitsPixel = 16;
    report.dsBm.bmPlanes = 1;
    report.dsBm.bmBits = const_cast<BYTE*>(section->bits.data());
    std::memcpy(out, &report, sizeof(report));
    return sizeof(report);
}

BOOL ModelGdiFlush(const DevicePlatform*) { return TRUE; }

UINT ModelSendInput(const DevicePlatform*, UINT, INPUT*, int) { return 0; }
void* ModelAllocate(void*, size_t bytes) { return std::malloc(bytes); }
void ModelRelease(void*, void* block) { std::free(block); }
HLOCAL ModelLocalFree(const DevicePlatform*, HLOCAL) { return nullptr; }

} // namespace

// The counted stages have plain names, so that the counter's report can be read by name.
extern "C" __attribute__((noinline)) BOOL ModelCaptureCopy(const DevicePlatform*, HDC, int, int, int width, int height,
                                                          HDC, int, int, DWORD)
{
    // A handheld's screen is 16 bits deep like the capture bitmap: the copy is one row copy
    // per line.
    if (g_selected == nullptr || width != g_screen.width || height != g_screen.height)
        return FALSE;
    const size_t stride = g_screen.bits.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; ++y)
        std::memcpy(g_selected->bits.data() + y * stride, g_screen.bits.data() + y * stride, stride);
    return TRUE;
}

extern "C" __attribute__((noinline)) int ModelCompress(const DevicePlatform*, unsigned char* dest,
                                                       unsigned long* destLen, const unsigned char* source,
                                                       unsigned long sourceLen)
{
    uLongf produced = *destLen;
    const int result = ::compress(dest, &produced, source, sourceLen);
    *destLen = produced;
    return result;
}

namespace {

const DevicePlatform kModel = {
    ModelGetSystemMetrics, ModelGetWindowDC,  ModelReleaseDC,    ModelCreateCompatibleDC,
    ModelDeleteDC,         ModelSelectObject, ModelCaptureCopy,  ModelCreateDIBSection,
    ModelDeleteObject,     ModelGetObject,    ModelGdiFlush,     ModelSendInput,
    ModelCompress,         ModelLocalFree,    {ModelAllocate, ModelRelease, nullptr},
};

// Asks for three frames, then closes; counts only the second frame's work.
class FrameRequests : public IRAPIStream {
public:
    HRESULT Read(void* buffer, ULONG cb, ULONG* done) override
    {
        uint32_t word = CMD_CLOSE;
        ++m_reads;
        if (m_reads == 2)
            CALLGRIND_ZERO_STATS;
        if (m_reads == 3)
            CALLGRIND_DUMP_STATS_AT("second frame");
        if (m_reads <= 3)
            word = CMD_SCREEN;
        if (cb != sizeof(word))
            return E_FAIL;
        std::memcpy(buffer, &word, sizeof(word));
        *done = sizeof(word);
        return S_OK;
    }
    HRESULT Write(const void*, ULONG cb, ULONG* done) override
    {
        if (m_header < 3 && cb == 4) {
            ++m_header;
        } else {
            m_lastBlock = cb;
            m_header = 0;
        }
        *done = cb;
        return S_OK;
    }
    ULONG Release() override { return 0; }
    ULONG LastBlock() const { return m_lastBlock; }

private:
    int m_reads = 0;
    int m_header = 0;
    ULONG m_lastBlock = 0;
};

bool LoadScreen(const char* path, Screen& screen)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t fileHeader = 14;
    if (file.size() < fileHeader + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M')
        return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, file.data() + fileHeader, sizeof(h));
    uint32_t offset = 0;
    std::memcpy(&offset, file.data() + 10, sizeof(offset));
    const int64_t image = SectionBytes(h.biWidth, h.biHeight, 16);
    if (h.biBitCount != 16 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight <= 0 || image <= 0 ||
        offset > file.size() || file.size() - offset < static_cast<uint64_t>(image))
        return false;
    screen.width = h.biWidth;
    screen.height = h.biHeight;
    screen.bits.assign(file.begin() + offset, file.begin() + offset + image);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !LoadScreen(argv[1], g_screen)) {
        std::fprintf(stderr, "usage: DeviceModel SCREEN.bmp (16-bit bottom-up)\n");
        return 2;
    }
    FrameRequests stream;
    {
        CScreenServer server(&stream, kModel);
        server.CommandLoop();
    }
    std::printf("%dx%d compressed %lu\n", g_screen.width, g_screen.height, static_cast<unsigned long>(stream.LastBlock()));
    return stream.LastBlock() > 0 ? 0 : 1;
}
// clang-format on
