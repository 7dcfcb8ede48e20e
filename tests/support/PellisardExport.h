// The built Pellisard.dll, loaded the way the handheld's RAPI service loads it: by file name,
// with Orvenlink looked up by its plain name and called through the extension type.
#pragma once

#include <windows.h>

#include "ResourceGuards.h"
#include "ScriptedStream.h"
#include "rapi.h"

class PellisardExport {
public:
    PellisardExport() : m_module(LoadLibraryW(L"Pellisard.dll"))
    {
        if (m_module.Get() != nullptr)
            m_orvenlink = reinterpret_cast<PFN_RapiStreamExtension>(
                reinterpret_cast<void*>(GetProcAddress(m_module.Get(), "Orvenlink")));
    }

    HMODULE Module() const { return m_module.Get(); }
    bool Loaded() const { return m_orvenlink != nullptr; }

    // One connection over the stream, called as the RAPI service calls it: no input, and
    // output words that hold garbage until the export sets them.
    struct Outcome {
        HRESULT hr = E_UNEXPECTED;
        DWORD cbOutput = 0xDEADBEEF;
        BYTE* pOutput = reinterpret_cast<BYTE*>(0x1);
    };
    Outcome Serve(ScriptedStream& stream, BYTE* input = nullptr, DWORD cbInput = 0) const
    {
        Outcome out;
        out.hr = m_orvenlink(cbInput, input, &out.cbOutput, &out.pOutput, &stream);
        return out;
    }

private:
    CModule m_module;
    PFN_RapiStreamExtension m_orvenlink = nullptr;
};
