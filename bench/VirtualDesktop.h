// Starting a program inside a Wine virtual desktop of a given size: the prefix's registry
// names the desktop's size, and a process started with STARTUPINFO.lpDesktop = that name
// runs in it, with GetSystemMetrics and the screen DC of that size.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

bool SetVirtualDesktopSize(const std::wstring& name, int width, int height);

// Starts commandLine in the named desktop. The returned handle belongs to the caller; null
// on failure.
HANDLE StartInDesktop(const std::wstring& desktop, const std::wstring& commandLine);

// Starts commandLine in the caller's own desktop.
HANDLE StartProcess(const std::wstring& commandLine);

std::wstring ThisExecutablePath();
std::wstring QuoteArgument(const std::wstring& argument);

} // namespace bench
