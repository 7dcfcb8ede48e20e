// Pellisard.dll as the handheld's loader sees it: one export, under its plain name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "PellisardExport.h"

namespace {

// Reads the export table of a module already mapped in memory, where a relative address can simply
// be added to the base. The headers are read as 32-bit ones, so the module must be a 32-bit image.
std::vector<std::string> ExportedNames(HMODULE module)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // Without an export directory the address is 0, and going on would read the DOS header as an
    // export table.
    if (dir.VirtualAddress == 0)
        return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

} // namespace

TEST(PellisardModule, ExportsOnlyThePlainName)
{
    PellisardExport dll;
    ASSERT_NE(dll.Module(), nullptr) << "Pellisard.dll not found beside the test program";
    EXPECT_EQ(ExportedNames(dll.Module()), std::vector<std::string>{"Orvenlink"});
    EXPECT_NE(GetProcAddress(dll.Module(), "Orvenlink"), nullptr);
    // The stdcall decorations, where 20 is the bytes of arguments, must not resolve.
    EXPECT_EQ(GetProcAddress(dll.Module(), "Orvenlink@20"), nullptr);
    EXPECT_EQ(GetProcAddress(dll.Module(), "_Orvenlink@20"), nullptr);

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(dll.Module(), path, MAX_PATH);
    const std::wstring file = path;
    // With no separator, npos + 1 wraps to 0 and the whole path is compared.
    EXPECT_EQ(file.substr(file.find_last_of(L"\\/") + 1), L"Pellisard.dll");
}
