#include "LibraryName.h"

bool IsBareLibraryName(const std::wstring& name)
{
    if (name.empty() || name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name)
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20)
            return false;
    return true;
}

bool ToExportName(const std::wstring& name, std::string& out)
{
    out.clear();
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        if (c < 0x21 || c > 0x7e)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}
