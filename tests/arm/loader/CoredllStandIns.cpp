/*
 * Plays the system for the DLL under test: the functions it imports run here against an in-memory
 * screen, and their effects are counted in g_system.record for the cases to check. Handles are
 * plain addresses of objects on two lists, so a memory context or capture bitmap is looked up
 * there before it is used. Pixels travel from g_system.screen through the blit into the bitmap
 * selected in a memory context, whose bits the DLL reads directly. Calls that a case can make fail
 * ask FailsNow, and heap blocks are tracked in g_system.liveBlocks until they are freed.
 */
#include "CoredllStandIns.h"

#include <cstdlib>
#include <cstring>

StandInSystem g_system;

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WORD;

const int SM_CXSCREEN = 0, SM_CYSCREEN = 1;
const DWORD SRCCOPY = 0x00CC0020;

// CE's BITMAPINFOHEADER, BITMAP and DIBSECTION on 32-bit ARM.
struct InfoHeader {
    DWORD biSize;
    LONG biWidth, biHeight;
    WORD biPlanes, biBitCount;
    DWORD biCompression, biSizeImage;
    LONG biXPelsPerMeter, biYPelsPerMeter;
    DWORD biClrUsed, biClrImportant;
};
struct BitmapInfo {
    LONG bmType, bmWidth, bmHeight, bmWidthBytes;
    WORD bmPlanes, bmBitsPixel;
    void* bmBits;
};
struct DibSection {
    BitmapInfo dsBm;
    InfoHeader dsBmih;
    DWORD dsBitfields[3];
    void* dshSection;
    DWORD dsOffset;
};
// 24 bytes of bitmap, 40 of header, 12 of bit fields, a handle and an offset make 84 only with
// 4-byte pointers, so a 64-bit build stops here.
static_assert(sizeof(InfoHeader) == 40 && sizeof(DibSection) == 84, "CE's layouts on 32-bit ARM");

// The objects behind the handles.
struct Section {
    InfoHeader header;
    int stride;
    uint8_t* bits;
};
struct MemoryDC {
    Section* selected; // null: the context's own stock bitmap
};
int g_screenDC;    // its address is the screen's context
int g_stockBitmap; // and this one a memory context's first bitmap
std::vector<MemoryDC*> g_memoryDCs;
std::vector<Section*> g_sections;

// Compares addresses without dereferencing p, so a stale or foreign handle can be tested before
// any cast.
template <class T>
bool Live(const std::vector<T*>& list, const void* p)
{
    for (T* item : list)
        if (item == p)
            return true;
    return false;
}

template <class T>
void Forget(std::vector<T*>& list, const void* p)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == p) {
            list.erase(list.begin() + static_cast<long>(i));
            return;
        }
}

// Reads the current screen on every call, so a case that swaps g_system.screen between frames
// changes the size the DLL sees next.
int StandInGetSystemMetrics(int index)
{
    return index == SM_CXSCREEN ? g_system.screen.width : index == SM_CYSCREEN ? g_system.screen.height : 0;
}

void* StandInGetWindowDC(void* window)
{
    if (window != nullptr)
        return nullptr; // the DLL asks for the whole screen only
    if (FailsNow(kGetWindowDC))
        return nullptr;
    // Counted after the failure test: a refused call hands out nothing, so it must not need a
    // matching ReleaseDC.
    ++g_system.record.screenDCs;
    return &g_screenDC;
}

int StandInReleaseDC(void*, void* dc)
{
    if (dc != &g_screenDC)
        return 0;
    ++g_system.record.releasedDCs;
    return 1;
}

void* StandInCreateCompatibleDC(void* dc)
{
    if (dc != &g_screenDC || FailsNow(kCreateCompatibleDC))
        return nullptr;
    MemoryDC* memory = new MemoryDC{nullptr};
    g_memoryDCs.push_back(memory);
    ++g_system.record.memoryDCs;
    return memory;
}

BOOL StandInDeleteDC(void* dc)
{
    if (!Live(g_memoryDCs, dc))
        return 0;
    MemoryDC* memory = static_cast<MemoryDC*>(dc);
    // Must be read before the delete below; it adds one when a capture bitmap is still selected.
    g_system.record.selectedWhenDeleted += memory->selected != nullptr;
    Forget(g_memoryDCs, dc);
    delete memory;
    ++g_system.record.deletedDCs;
    return 1;
}

void* StandInSelectObject(void* dc, void* object)
{
    // FailsNow comes last, so a call with a bad handle is refused without reaching the failure
    // plan.
    if (!Live(g_memoryDCs, dc) || (object != &g_stockBitmap && !Live(g_sections, object)) || FailsNow(kSelectObject))
        return nullptr;
    MemoryDC* memory = static_cast<MemoryDC*>(dc);
    // The stock bitmap is stored as null but handed out as an address, so the DLL can pass the
    // returned value back to deselect its own bitmap.
    void* previous = memory->selected != nullptr ? static_cast<void*>(memory->selected) : &g_stockBitmap;
    memory->selected = object == &g_stockBitmap ? nullptr : static_cast<Section*>(object);
    return previous;
}

// CreateDIBSection(dc, info, usage, bits, section, offset): the 16-bit bottom-up bitmaps the
// capture makes.
void* StandInCreateDIBSection(void*, const InfoHeader* info, unsigned usage, void** bits, void* fileSection, DWORD)
{
    if (info == nullptr || bits == nullptr || info->biSize != 40 || info->biBitCount != 16 || info->biPlanes != 1 ||
        info->biCompression != 0 || info->biWidth <= 0 || info->biHeight <= 0 || usage != 0 ||
        fileSection != nullptr || FailsNow(kCreateDIBSection))
        return nullptr;
    Section* s = new Section;
    s->header = *info;
    // Rows are padded to 4 bytes: width 25 gives 50 bytes, 53 after adding 3, and 52 once the low
    // two bits are cleared.
    s->stride = (info->biWidth * 2 + 3) & ~3;
    // Zeroed because the blit leaves the row padding untouched, and the expected payload holds
    // zeros there.
    s->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(s->stride) * info->biHeight, 1));
    g_sections.push_back(s);
    ++g_system.record.sections;
    *bits = s->bits;
    return s;
}

BOOL StandInDeleteObject(void* object)
{
    if (!Live(g_sections, object))
        return 0;
    for (MemoryDC* dc : g_memoryDCs)
        if (dc->selected == object)
            return 0; // GDI refuses to delete a selected bitmap
    Section* s = static_cast<Section*>(object);
    Forget(g_sections, object);
    std::free(s->bits);
    delete s;
    ++g_system.record.deletedSections;
    return 1;
}

int StandInGetObjectW(void* object, int size, void* out)
{
    if (!Live(g_sections, object) || out == nullptr || size < static_cast<int>(sizeof(DibSection)))
        return 0;
    const Section* s = static_cast<const Section*>(object);
    DibSection d;
    std::memset(&d, 0, sizeof(d));
    d.dsBm.bmWidth = s->header.biWidth;
    d.dsBm.bmHeight = s->header.biHeight;
    d.dsBm.bmWidthBytes = s->stride;
    d.dsBm.bmPlanes = 1;
    d.dsBm.bmBitsPixel = 16;
    d.dsBm.bmBits = s->bits;
    d.dsBmih = s->header;
    // The short answer is the 24-byte bitmap part alone, with its size as the result, as for a
    // bitmap that is no DIB section.
    if (FailsNow(kGetObjectShort)) {
        std::memcpy(out, &d.dsBm, sizeof(d.dsBm));
        return sizeof(d.dsBm);
    }
    std::memcpy(out, &d, sizeof(d));
    return sizeof(d);
}

// The screen into the bitmap selected in a memory context: bottom-up rows, as a DIB holds them.
BOOL StandInBitBlt(void* dest, int x, int y, int width, int height, void* source, int sx, int sy, DWORD rop)
{
    ++g_system.record.blits;
    if (FailsNow(kBitBlt) || !Live(g_memoryDCs, dest) || source != &g_screenDC || rop != SRCCOPY || x != 0 ||
        y != 0 || sx != 0 || sy != 0)
        return 0;
    Section* s = static_cast<MemoryDC*>(dest)->selected;
    const Snapshot& screen = g_system.screen;
    // The blit must cover the whole screen and fit the bitmap exactly, so a bitmap kept from
    // before a size change is refused.
    if (s == nullptr || width != screen.width || height != screen.height || s->header.biWidth != width ||
        s->header.biHeight != height)
        return 0;
    // Row 0 of the bitmap takes the last screen row: at height 32 it is filled from screen row 31.
    for (int row = 0; row < height; ++row)
        std::memcpy(s->bits + static_cast<size_t>(row) * s->stride,
                    screen.pixels.data() + static_cast<size_t>(height - 1 - row) * width,
                    static_cast<size_t>(width) * 2);
    return 1;
}

unsigned StandInSendInput(unsigned count, const uint8_t* records, int size)
{
    // One entry per call, holding count times size bytes; two records sent in one call would
    // therefore not match a case that expects two entries.
    g_system.record.inputs.emplace_back(records, records + static_cast<size_t>(count) * static_cast<size_t>(size));
    g_system.record.inputSizes.push_back(size);
    return count;
}

void* TrackedAllocate(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        g_system.liveBlocks[block] = bytes;
        ++g_system.record.allocations;
    }
    return block;
}

void* StandInMalloc(size_t bytes)
{
    return FailsNow(kMalloc) ? nullptr : TrackedAllocate(bytes);
}

void StandInFree(void* block)
{
    if (block == nullptr)
        return;
    // An unknown or already freed block is counted and kept away from std::free, so a double free
    // becomes a failed check and not a corrupted heap.
    if (g_system.liveBlocks.erase(block) == 0) {
        ++g_system.record.badFrees;
        return;
    }
    ++g_system.record.frees;
    std::free(block);
}

void* StandInLocalFree(void* block)
{
    if (block != nullptr) {
        // Counted here and again in StandInFree, since both ways of freeing share one block list.
        ++g_system.record.localFrees;
        StandInFree(block);
    }
    return nullptr;
}

void* StandInMemcpy(void* dest, const void* src, size_t n)
{
    return std::memcpy(dest, src, n);
}
void* StandInMemset(void* dest, int c, size_t n)
{
    return std::memset(dest, c, n);
}

template <class F>
void* Address(F* f)
{
    return reinterpret_cast<void*>(f);
}

} // namespace

PeImageLoader::Bindings CoredllBindings()
{
    PeImageLoader::Bindings b;
    b["GetSystemMetrics"] = Address(StandInGetSystemMetrics);
    b["GetWindowDC"] = Address(StandInGetWindowDC);
    b["ReleaseDC"] = Address(StandInReleaseDC);
    b["CreateCompatibleDC"] = Address(StandInCreateCompatibleDC);
    b["DeleteDC"] = Address(StandInDeleteDC);
    b["SelectObject"] = Address(StandInSelectObject);
    b["CreateDIBSection"] = Address(StandInCreateDIBSection);
    b["DeleteObject"] = Address(StandInDeleteObject);
    b["GetObjectW"] = Address(StandInGetObjectW);
    b["BitBlt"] = Address(StandInBitBlt);
    b["SendInput"] = Address(StandInSendInput);
    b["LocalFree"] = Address(StandInLocalFree);
    b["malloc"] = Address(StandInMalloc);
    b["free"] = Address(StandInFree);
    b["memcpy"] = Address(StandInMemcpy);
    b["memset"] = Address(StandInMemset);
    return b;
}

void* ServiceBlock(size_t bytes)
{
    // Bypasses FailsNow, so the service's input block doesn't use up a planned malloc failure:
    // number 1 stays the DLL's own first malloc.
    return TrackedAllocate(bytes);
}
