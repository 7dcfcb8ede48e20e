#include <gtest/gtest.h>

#include "PartialRapi.h"
#include "RapiLibrary.h"

// Beside this program lies a RAPI.DLL that exports CeRapiInitEx and CeRapiInvoke only. The
// binding is called through its table, as the link calls it.
TEST(RapiLibrary, PresentEntriesAreCalledUnchangedAndMissingOnesFail)
{
    {
        const CRapiLibrary rapi;
        ASSERT_NE(nullptr, rapi.Module());
        const RapiCalls& calls = rapi;

        RAPIINIT init = {sizeof(init), nullptr, 0};
        EXPECT_EQ(PARTIAL_RAPI_INIT_RESULT, calls.initEx(&calls, &init));
        EXPECT_EQ(reinterpret_cast<HANDLE>(&init), init.heRapiInit) << "the caller's block itself";
        EXPECT_EQ(static_cast<HRESULT>(sizeof(init) + 1), init.hrRapiInit);
        EXPECT_EQ(PARTIAL_RAPI_INIT_NULL_RESULT, calls.initEx(&calls, nullptr));

        EXPECT_EQ(E_NOINTERFACE, calls.uninit(&calls));

        const wchar_t* dll = L"Pellisard.dll";
        const wchar_t* fn = L"Orvenlink";
        PartialRapiInvokeSeen seen = {};
        BYTE* input = reinterpret_cast<BYTE*>(&seen);
        DWORD cbOut = 0;
        BYTE* pOut = nullptr;
        IRAPIStream* stream = nullptr;
        EXPECT_EQ(PARTIAL_RAPI_INVOKE_RESULT,
                  calls.invoke(&calls, dll, fn, sizeof(seen), input, &cbOut, &pOut, &stream, 0x55AA));
        EXPECT_EQ(dll, seen.dllPath);
        EXPECT_EQ(fn, seen.functionName);
        EXPECT_EQ(sizeof(seen), seen.cbInput);
        EXPECT_EQ(input, seen.pInput);
        EXPECT_EQ(&cbOut, seen.pcbOutput);
        EXPECT_EQ(&pOut, seen.ppOutput);
        EXPECT_EQ(&stream, seen.ppStream);
        EXPECT_EQ(0x55AAu, seen.reserved);
    }
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"RAPI.DLL")) << "the binding frees the library it loaded";
}
