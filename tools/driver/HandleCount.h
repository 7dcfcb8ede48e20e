// Kernel handles held by a process, read from outside it. Wine's GetProcessHandleCount
// always reports 0, but its system handle table lists every handle with its owner.
#pragma once

#include <windows.h>

// -1 when the table cannot be read.
int SystemHandleCount(DWORD pid);
