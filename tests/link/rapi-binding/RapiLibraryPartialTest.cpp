#include <gtest/gtest.h>

#include "PartialRapi.h"
#include "RapiLibrary.h"

// Beside this program lies a RAPI.DLL that exports CeRapiInitEx and CeRapiInvoke only.
TEST(RapiLibrary, PresentEntriesAreCalledUnchangedAndMissingOnesFail)
{
    {
        CRapiLibrary rapi;
        ASSERT_NE(nullptr, rapi.Module());
        auto recorded = reinterpret_cast<PFN_PartialRapiRecorded>(
            reinterpret_cast<void*>(::GetProcAddress(rapi.Module(), "PartialRapiRecorded")));
        ASSERT_NE(nullptr, recorded);
        PartialRapiCalls& calls = *recorded();

        RAPIINIT init = {sizeof(init), nullptr, 0};
        EXPECT_EQ(PARTIAL_RAPI_INIT_RESULT, rapi.CeRapiInitEx(&init));
        EXPECT_EQ(1, calls.initCalls);
        EXPECT_EQ(&init, calls.init);

        EXPECT_EQ(E_NOINTERFACE, rapi.CeRapiUninit());

        const wchar_t* dll = L"Pellisard.dll";
        const wchar_t* fn = L"Orvenlink";
        BYTE input[3] = {1, 2, 3};
        DWORD cbOut = 0;
        BYTE* pOut = nullptr;
        IRAPIStream* stream = nullptr;
        EXPECT_EQ(PARTIAL_RAPI_INVOKE_RESULT, rapi.CeRapiInvoke(dll, fn, 3, input, &cbOut, &pOut, &stream, 0x55AA));
        EXPECT_EQ(1, calls.invokeCalls);
        EXPECT_EQ(dll, calls.dllPath);
        EXPECT_EQ(fn, calls.functionName);
        EXPECT_EQ(3u, calls.cbInput);
        EXPECT_EQ(input, calls.pInput);
        EXPECT_EQ(&cbOut, calls.pcbOutput);
        EXPECT_EQ(&pOut, calls.ppOutput);
        EXPECT_EQ(&stream, calls.ppStream);
        EXPECT_EQ(0x55AAu, calls.reserved);

        EXPECT_EQ(PARTIAL_RAPI_INIT_RESULT, rapi.CeRapiInitEx(nullptr));
        EXPECT_EQ(2, calls.initCalls);
        EXPECT_EQ(nullptr, calls.init);
    }
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"RAPI.DLL")) << "the binding frees the library it loaded";
}
