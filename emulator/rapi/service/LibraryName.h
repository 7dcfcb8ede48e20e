// Which library names the service accepts: a bare file name, found in its own folder only.
#pragma once

#include <string>

// False for an empty name and for any name with a drive, a directory or "..".
bool IsBareLibraryName(const std::wstring& name);

// The narrow export name for GetProcAddress; false unless every character is printable ASCII.
bool ToExportName(const std::wstring& name, std::string& out);
