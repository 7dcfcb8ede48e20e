// The import test's own fixture: a program that imports a kernel32 call and a C-runtime call
// that Windows XP SP3 lacks. It is never run, only read.
#include <windows.h>

#include <cstddef>

extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);
extern "C" __declspec(dllimport) int __cdecl strcpy_s(char* dest, size_t size, const char* source);

int main()
{
    char text[4];
    strcpy_s(text, sizeof(text), "ab");
    return static_cast<int>(GetTickCount64()) + text[0];
}
