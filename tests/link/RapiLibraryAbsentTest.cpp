#include <gtest/gtest.h>

#include <string>

#include "RapiLibrary.h"

// This program's folder has no RAPI.DLL and Wine ships none, so the library is missing.
TEST(RapiLibrary, MissingLibraryGivesTheMissingResults)
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring beside(path);
    beside = beside.substr(0, beside.find_last_of(L"\\/") + 1) + L"RAPI.DLL";
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(beside.c_str())) << "test setup: no RAPI.DLL here";

    CRapiLibrary rapi;
    EXPECT_EQ(nullptr, rapi.Module());
    RAPIINIT init = {sizeof(init), nullptr, 0};
    EXPECT_EQ(E_NOTIMPL, rapi.CeRapiInitEx(&init));
    EXPECT_EQ(E_NOINTERFACE, rapi.CeRapiUninit());
    DWORD cbOut = 0;
    BYTE* pOut = nullptr;
    IRAPIStream* stream = nullptr;
    EXPECT_EQ(E_NOINTERFACE,
              rapi.CeRapiInvoke(L"Pellisard.dll", L"Orvenlink", 0, nullptr, &cbOut, &pOut, &stream, 0));
    EXPECT_EQ(nullptr, stream);
}
