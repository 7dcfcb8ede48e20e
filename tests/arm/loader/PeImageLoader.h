// Maps a Windows CE ARM DLL into this (Linux ARM) process as the CE loader would: sections at
// their offsets in one block away from the preferred base, base relocations applied, imports
// bound by name to functions of ours, exports found by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PeImageLoader {
public:
    // name -> address, for the one DLL the image may import from.
    typedef std::map<std::string, void*> Bindings;

    ~PeImageLoader();

    // Empty string on success, else what is wrong with the file.
    std::string Load(const std::string& path, const std::string& importDll, const Bindings& bindings);

    void* Export(const std::string& name) const;
    void* Entry() const { return m_entry; }
    uint8_t* Base() const { return m_base; }
    uint32_t PreferredBase() const { return m_preferredBase; }
    size_t RelocationsApplied() const { return m_relocations; }

private:
    std::string MapSections(const std::vector<uint8_t>& file);
    std::string Relocate();
    std::string BindImports(const std::string& importDll, const Bindings& bindings);

    uint8_t* At(uint32_t rva) const { return m_base + rva; }
    uint32_t Word(uint32_t rva) const;

    uint8_t* m_base = nullptr;
    size_t m_size = 0;
    uint32_t m_preferredBase = 0;
    void* m_entry = nullptr;
    uint32_t m_exportRva = 0, m_exportSize = 0, m_importRva = 0, m_relocRva = 0, m_relocSize = 0;
    size_t m_relocations = 0;
};
