/*
 * Finds the span of executable sections from the mapped headers and passes it, like each frame's
 * index, to the plugin as arguments of a marker system call.
 */
#include "PluginMarks.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "PeImageLoader.h"
#include "armcount-marks.h"

namespace {

const uint32_t kSectionExecutes = 0x20000000;

uint32_t U32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

uint16_t U16(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

} // namespace

void MarkCodeRange(const PeImageLoader& image)
{
    // The headers were mapped with the image, so the section table is read where it lies.
    const uint8_t* base = image.Base();
    const uint8_t* pe = base + U32(base + 0x3C);
    const unsigned sections = U16(pe + 6);
    const uint8_t* table = pe + 24 + U16(pe + 20);
    // Starting values that any non-empty section replaces; with no executable section last stays
    // below first and no range is marked.
    uint32_t first = 0xFFFFFFFFu, last = 0;
    for (unsigned i = 0; i < sections; ++i) {
        const uint8_t* s = table + 40 * i;
        if ((U32(s + 36) & kSectionExecutes) == 0)
            continue;
        const uint32_t rva = U32(s + 12), size = U32(s + 8);
        // One range covers them all, gaps included: 0x1000 to 0x1800 and 0x3000 to 0x3200 give
        // 0x1000 to 0x3200.
        first = rva < first ? rva : first;
        last = rva + size > last ? rva + size : last;
    }
    if (last > first)
        syscall(ARMCOUNT_MARK_SYSCALL, ARMCOUNT_MARK_RANGE, base + first, base + last);
}

void MarkFrame(unsigned index)
{
    syscall(ARMCOUNT_MARK_SYSCALL, ARMCOUNT_MARK_FRAME, index);
}
