#include "ImportPatch.h"

#include <cstring>

namespace {

template <typename T>
T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

} // namespace

void* PatchImport(HMODULE module, const char* dllName, const char* functionName, void* replacement)
{
    if (module == nullptr)
        return nullptr;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const IMAGE_NT_HEADERS* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0)
        return nullptr;

    for (const IMAGE_IMPORT_DESCRIPTOR* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress); d->Name != 0;
         ++d) {
        // Without the name table (OriginalFirstThunk) the bound entries cannot be told apart.
        if (d->OriginalFirstThunk == 0 || lstrcmpiA(At<char>(module, d->Name), dllName) != 0)
            continue;
        const IMAGE_THUNK_DATA* names = At<IMAGE_THUNK_DATA>(module, d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* entries = At<IMAGE_THUNK_DATA>(module, d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* byName = At<IMAGE_IMPORT_BY_NAME>(
                module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) != 0)
                continue;
            // The table usually lies in a read-only section once the loader is done with it.
            DWORD protection = 0;
            if (!VirtualProtect(&entries->u1.Function, sizeof(entries->u1.Function), PAGE_READWRITE, &protection))
                return nullptr;
            void* previous = reinterpret_cast<void*>(entries->u1.Function);
            entries->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&entries->u1.Function, sizeof(entries->u1.Function), protection, &protection);
            FlushInstructionCache(GetCurrentProcess(), &entries->u1.Function, sizeof(entries->u1.Function));
            return previous;
        }
    }
    return nullptr;
}
