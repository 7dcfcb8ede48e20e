/*
 * Load reads the whole file into memory and runs three steps in a fixed order, each returning an
 * empty string or the problem that stops the rest. MapSections fills the block and the directory
 * fields; Relocate and BindImports then patch words inside that block, addressing them by RVA
 * through At and Word. Export walks the same mapped bytes, so it needs a successful Load first.
 * The destructor unmaps the block, so addresses taken from it must not outlive the loader.
 */
#include "PeImageLoader.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace {

uint16_t U16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint32_t>(U16(d, at)) | static_cast<uint32_t>(U16(d, at + 2)) << 16;
}

const uint16_t kMachineArm = 0x1C0;
const int kRelAbsolute = 0, kRelHighLow = 3;

} // namespace

PeImageLoader::~PeImageLoader()
{
    if (m_base != nullptr)
        munmap(m_base, m_size);
}

uint32_t PeImageLoader::Word(uint32_t rva) const
{
    // Copied byte by byte because an RVA need not be a multiple of 4, and an unaligned word load
    // is not dependable on ARM.
    uint32_t value;
    std::memcpy(&value, At(rva), 4);
    return value;
}

std::string PeImageLoader::Load(const std::string& path, const std::string& importDll, const Bindings& bindings)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 0x200 || file[0] != 'M' || file[1] != 'Z')
        return path + ": not a PE file";
    std::string problem = MapSections(file);
    if (problem.empty())
        problem = Relocate();
    if (problem.empty())
        problem = BindImports(importDll, bindings);
    // The code was written into the block as data.
    if (problem.empty())
        __builtin___clear_cache(reinterpret_cast<char*>(m_base), reinterpret_cast<char*>(m_base + m_size));
    return problem;
}

std::string PeImageLoader::MapSections(const std::vector<uint8_t>& file)
{
    const size_t pe = U32(file, 0x3C);
    // 248 is the 4-byte signature, the 20-byte file header and a 224-byte optional header with 16
    // directories.
    if (pe + 248 > file.size() || U32(file, pe) != 0x4550)
        return "no PE signature";
    if (U16(file, pe + 4) != kMachineArm)
        return "not an ARM image";
    const unsigned sections = U16(file, pe + 6);
    const size_t opt = pe + 24;
    // The section table follows the optional header, whose size the file header gives.
    const size_t table = opt + U16(file, pe + 20);
    m_preferredBase = U32(file, opt + 28);
    m_size = U32(file, opt + 56);
    const uint32_t headers = U32(file, opt + 60);
    // Directories start at opt + 96, eight bytes each (RVA, then size): export is number 0, import
    // 1, base relocation 5, hence 96 + 8 * 5 = 136.
    m_exportRva = U32(file, opt + 96);
    m_exportSize = U32(file, opt + 100);
    m_importRva = U32(file, opt + 104);
    m_relocRva = U32(file, opt + 136);
    m_relocSize = U32(file, opt + 140);

    // Anywhere but the preferred base, so that a relocation left out shows.
    void* block = mmap(nullptr, m_size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return "no memory for the image";
    m_base = static_cast<uint8_t*>(block);
    // With a delta of zero, a missing relocation would go unnoticed. The block already belongs to
    // m_base, so the destructor still frees it after this return.
    if (reinterpret_cast<uintptr_t>(m_base) == m_preferredBase)
        return "mapped at the preferred base: the relocations would not be exercised";
    std::memcpy(m_base, file.data(), headers);
    for (unsigned i = 0; i < sections; ++i) {
        const size_t s = table + 40 * i;
        const uint32_t vsize = U32(file, s + 8), rva = U32(file, s + 12), rawSize = U32(file, s + 16),
                       raw = U32(file, s + 20);
        // The smaller of the two sizes, except that a virtual size of 0 means the raw size. Raw
        // 0x200 with virtual 0x150 copies 0x150; with virtual 0x1000 it copies 0x200.
        const uint32_t copy = rawSize < vsize || vsize == 0 ? rawSize : vsize;
        if (rva + (vsize > rawSize ? vsize : rawSize) > m_size || raw + copy > file.size())
            return "a section lies outside the image";
        std::memcpy(m_base + rva, file.data() + raw, copy); // the rest stays zero
    }
    m_entry = U32(file, opt + 16) != 0 ? m_base + U32(file, opt + 16) : nullptr;
    return std::string();
}

std::string PeImageLoader::Relocate()
{
    // Unsigned arithmetic wraps, so adding the delta is right even when the block lies below the
    // preferred base.
    const uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_base)) - m_preferredBase;
    uint32_t at = m_relocRva;
    const uint32_t end = m_relocRva + m_relocSize;
    while (at + 8 <= end) {
        const uint32_t page = Word(at), blockSize = Word(at + 4);
        // A size under 8 could not cover the block's own header, and a size of 0 would keep the
        // loop on the same block forever.
        if (blockSize < 8 || at + blockSize > end)
            return "a malformed base relocation block";
        for (uint32_t e = at + 8; e + 2 <= at + blockSize; e += 2) {
            uint16_t entry;
            std::memcpy(&entry, At(e), 2);
            const int type = entry >> 12;
            if (type == kRelAbsolute)
                continue; // padding
            if (type != kRelHighLow)
                return "a base relocation of type " + std::to_string(type);
            // The top four bits are the type and the low twelve the offset in the page: entry
            // 0x3A04 on page 0x2000 patches the word at 0x2A04.
            const uint32_t target = page + (entry & 0xFFF);
            if (target + 4 > m_size)
                return "a base relocation outside the image";
            const uint32_t patched = Word(target) + delta;
            std::memcpy(At(target), &patched, 4);
            ++m_relocations;
        }
        at += blockSize;
    }
    return std::string();
}

std::string PeImageLoader::BindImports(const std::string& importDll, const Bindings& bindings)
{
    for (uint32_t d = m_importRva; Word(d + 12) != 0; d += 20) {
        const char* dll = reinterpret_cast<const char*>(At(Word(d + 12)));
        if (strcasecmp(dll, importDll.c_str()) != 0)
            return std::string("imports from ") + dll;
        // Without a lookup table the address table holds the same name entries until it is bound.
        // Each is read before its own slot is overwritten, so the walk still works.
        const uint32_t lookup = Word(d) != 0 ? Word(d) : Word(d + 16);
        for (uint32_t i = 0; Word(lookup + 4 * i) != 0; ++i) {
            const uint32_t byName = Word(lookup + 4 * i);
            if (byName & 0x80000000u)
                return "an import by ordinal";
            // Skips the 16-bit hint that precedes the name.
            const std::string name = reinterpret_cast<const char*>(At(byName + 2));
            const Bindings::const_iterator found = bindings.find(name);
            if (found == bindings.end())
                return "an import with no stand-in: " + name;
            const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found->second));
            std::memcpy(At(Word(d + 16) + 4 * i), &address, 4);
        }
    }
    return std::string();
}

void* PeImageLoader::Export(const std::string& name) const
{
    if (m_exportSize == 0)
        return nullptr;
    const uint32_t count = Word(m_exportRva + 24), functions = Word(m_exportRva + 28), names = Word(m_exportRva + 32),
                   ordinals = Word(m_exportRva + 36);
    for (uint32_t i = 0; i < count; ++i) {
        if (name == reinterpret_cast<const char*>(At(Word(names + 4 * i)))) {
            uint16_t ordinal;
            std::memcpy(&ordinal, At(ordinals + 2 * i), 2);
            // Names and ordinals run in parallel, and the ordinal is a plain index into the
            // functions: if name 2 has ordinal 5, the address comes from functions[5].
            return At(Word(functions + 4 * ordinal));
        }
    }
    return nullptr;
}
