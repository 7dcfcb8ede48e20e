// Starting and ending the link: the init event, invocation without a link, repeated init.
#include <gtest/gtest.h>

#include "ProcessCensus.h"
#include "RapiTestSupport.h"

namespace {

TEST(RapiLink, EventSignalsOnceTheServiceIsUpAndUninitBalancesInit)
{
    ServiceProcess service;
    ASSERT_TRUE(service.Start());
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());

    RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
    ASSERT_GE(rapi.InitEx(&init), 0);
    ASSERT_NE(init.heRapiInit, nullptr);
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 30000), WAIT_OBJECT_0);
    EXPECT_GE(rapi.Uninit(), 0);
    EXPECT_LT(rapi.Uninit(), 0) << "an uninit without init has nothing to balance";
}

TEST(RapiLink, WithoutServiceTheEventStaysUnsignalledUntilAServiceAppears)
{
    const uint16_t port = UnusedLoopbackPort();
    SetServicePort(port);
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());

    RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
    const DWORD before = GetTickCount();
    ASSERT_GE(rapi.InitEx(&init), 0);
    // With no service the link never comes: an init that waited for it would not return.
    EXPECT_LT(GetTickCount() - before, 5000u) << "init must not wait for the link";
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 2000), static_cast<DWORD>(WAIT_TIMEOUT));

    HRESULT hr = S_OK;
    IRAPIStream* stream = rapi.InvokeStream(L"RapiTestExtensions.dll", L"Echo", &hr);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(rapi.lastOutputSize, 0u);
    EXPECT_EQ(rapi.lastOutput, nullptr);

    // The viewer does not uninit after a timed-out wait; its next Connect inits again.
    ServiceProcess service;
    ASSERT_TRUE(service.Start(port));
    ASSERT_TRUE(rapi.InitAndWait());
    stream = rapi.InvokeStream(L"RapiTestExtensions.dll", L"Echo", &hr);
    ASSERT_GE(hr, 0);
    ASSERT_NE(stream, nullptr);
    uint32_t inputLength = 99;
    EXPECT_TRUE(ReadExactly(stream, &inputLength, 4));
    EXPECT_EQ(inputLength, 0u);
    WriteWord(stream, 0);
    stream->Release();
    EXPECT_GE(rapi.Uninit(), 0);
}

TEST(RapiLink, UninitReturnsPromptlyWhenThePortHoldsAPeerThatNeverAnswers)
{
    // Connections complete into the listen backlog, but nothing ever answers on them.
    CWinsockSession winsock;
    uint16_t port = 0;
    CSocket mute = ListenLoopback(0, &port);
    ASSERT_TRUE(mute.Valid());
    SetServicePort(port);

    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());
    RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
    ASSERT_GE(rapi.InitEx(&init), 0);
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    // The peer never answers, so an uninit that waited for the link thread's request would
    // not return.
    const DWORD before = GetTickCount();
    EXPECT_GE(rapi.Uninit(), 0);
    EXPECT_LT(GetTickCount() - before, 5000u);
}

TEST(RapiLink, LinkDropsWithTheServiceAndInvocationThenFails)
{
    ServiceProcess service;
    ASSERT_TRUE(service.Start());
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());
    RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
    ASSERT_GE(rapi.InitEx(&init), 0);
    ASSERT_EQ(WaitForSingleObject(init.heRapiInit, 30000), WAIT_OBJECT_0);

    service.Stop();
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(init.heRapiInit, 0) == WAIT_OBJECT_0 && GetTickCount() - start < 30000)
        Sleep(20);
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    HRESULT hr = S_OK;
    EXPECT_EQ(rapi.InvokeStream(L"RapiTestExtensions.dll", L"Echo", &hr), nullptr);
    EXPECT_LT(hr, 0);
    rapi.Uninit();
}

TEST(RapiLink, RepeatedInitAndUninitLeaveNoHandleOrThread)
{
    ServiceProcess service;
    ASSERT_TRUE(service.Start());
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());
    ASSERT_TRUE(rapi.InitAndWait());
    rapi.Uninit();
    const uint32_t handles = CountOpenHandles();
    const int threads = ThreadsOfThisProcess();

    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(rapi.InitAndWait());
        ASSERT_GE(rapi.Uninit(), 0);
    }
    // Inits without uninit, as failed Connects leave them, are replaced by the next one.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rapi.InitAndWait());
    ASSERT_GE(rapi.Uninit(), 0);

    EXPECT_EQ(CountOpenHandles(), handles);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
}

} // namespace
