// The "other process" of the input tests: a window that covers the handheld's screen, takes
// the focus and writes what it receives to a file, one line per event.
#pragma once

#include <string>

// Role argument of the child copy: --input-target <result file> <ready event name>
constexpr wchar_t kInputTargetRole[] = L"--input-target";

// Runs the target until it has seen the key-up of 'A' or 15 s have passed. Exit code 0 when
// the window could be made, 2 otherwise.
int RunInputTarget(const std::wstring& resultPath, const std::wstring& readyEvent);
