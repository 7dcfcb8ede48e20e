// RAPI.DLL against a service that stops accepting, takes an invocation and goes silent, or
// stalls a stream mid-reply and drops the link: every wait ends at its bound or with the link,
// and the streams of a lost link fail at once, as a real link's do when the handheld goes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "FakeService.h"
#include "RapiTestSupport.h"

namespace {

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

bool IsSignalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The fake service's side runs on a thread of its own. Whatever it holds it gives up when the
// test is done or at the latest after kGiveUpMs, so that a wait with no bound of its own (the
// fault these tests look for) ends there and fails on its time instead of hanging the run.
class RapiOutage : public ::testing::Test {
protected:
    static constexpr DWORD kGiveUpMs = 30000;
    // "At once" after a link's end: a wake-up and a few calls, with room for a machine many
    // times oversubscribed; well below every wait a call ignoring the end would make instead.
    static constexpr LONG kAfterDropMs = 4000;

    void SetUp() override
    {
        ASSERT_TRUE(rapi.Loaded());
        ASSERT_NE(fake->Port(), 0);
        SetServicePort(fake->Port());
        ASSERT_NE(done.Get(), nullptr);
    }
    void TearDown() override
    {
        SetEvent(done.Get());
        if (side.joinable())
            side.join();
        rapi.Uninit();
    }

    // Starts RAPI and has the fake accept its link; the link event is then set.
    void LinkUp()
    {
        RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
        ASSERT_GE(rapi.InitEx(&init), 0);
        linkEvent = init.heRapiInit;
        link = fake->AcceptLink();
        ASSERT_TRUE(link.Valid()) << "RAPI.DLL asked for no link";
        ASSERT_EQ(WaitForSingleObject(linkEvent, 30000), WAIT_OBJECT_0)
            << "the link event after the service's answer";
    }

    // On the fake's thread: script, then hold everything until the test is done.
    void RunServiceSide(std::function<void(std::vector<CSocket>& held)> script)
    {
        side = std::thread([this, script] {
            std::vector<CSocket> held;
            script(held);
            WaitForSingleObject(done.Get(), kGiveUpMs);
        });
    }

    // The fake's side drops the link once the test's call has been waiting for pendingMs. The
    // moment is taken after the link is closed: the origin of a bound on what follows it.
    void DropLinkWhileWaiting(DWORD pendingMs)
    {
        const DWORD ended = WaitForSingleObject(callEnded.Get(), pendingMs);
        callEndedWhileLinkUp = ended == WAIT_OBJECT_0;
        link.Reset();
        droppedAt = GetTickCount();
        SetEvent(dropped.Get());
    }

    // How long after the drop a call returned at returnedAt (negative: before the drop's
    // moment was taken, which the drop itself may wake). 0x7fffffff when the fake never dropped.
    LONG SinceDrop(DWORD returnedAt)
    {
        if (WaitForSingleObject(dropped.Get(), kGiveUpMs) != WAIT_OBJECT_0)
            return 0x7fffffff;
        return static_cast<LONG>(returnedAt - droppedAt.load());
    }

    CHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CHandle callEnded{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CHandle dropped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::unique_ptr<FakeService> fake{new FakeService};
    RapiDll rapi;
    HANDLE linkEvent = nullptr;
    CSocket link;
    std::thread side;
    std::atomic<DWORD> droppedAt{0};
    std::atomic<bool> callEndedWhileLinkUp{false};
};

TEST_F(RapiOutage, InvokeAndUninitReturnPromptlyWhileTheServiceAcceptsNoConnection)
{
    fake.reset(new FakeService(1));
    SetServicePort(fake->Port());
    LinkUp();
    std::vector<CSocket> queued;
    ASSERT_TRUE(fake->FillAcceptQueue(queued)) << "the accept queue never filled";

    DWORD start = GetTickCount();
    HRESULT hr = S_OK;
    IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
    const DWORD invokeMs = GetTickCount() - start;
    EXPECT_LT(hr, 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_LT(invokeMs, kLoopbackConnectMs + 1500) << "the invocation's connect into a full accept queue";

    // The link drops; its thread reconnects into the same full queue, and uninit must not
    // wait for that connect.
    link.Reset();
    ASSERT_TRUE(WaitUntil([&] { return !IsSignalled(linkEvent); }, 30000))
        << "the link event to reset after the drop";
    ASSERT_TRUE(WaitUntil([&] { return fake->HasConnectWaiting(); }, 30000))
        << "the link's reconnect to wait in the full accept queue";
    start = GetTickCount();
    EXPECT_GE(rapi.Uninit(), 0);
    EXPECT_LT(GetTickCount() - start, 1000u) << "uninit while the link thread connects";
}

TEST_F(RapiOutage, InvocationThatIsNeverAnsweredFailsAtItsBoundOrWhenTheLinkDrops)
{
    LinkUp();
    // Taken and never answered, the link staying up: the answer's bound ends it.
    RunServiceSide([this](std::vector<CSocket>& held) { held.push_back(fake->AcceptInvocation()); });
    DWORD start = GetTickCount();
    HRESULT hr = S_OK;
    IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_LT(hr, 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_GE(elapsed + 50, rapiwire::kInvokeAnswerMs) << "gave up before its bound";
    EXPECT_LT(elapsed, rapiwire::kInvokeAnswerMs + 3000) << "waited past its bound";
    SetEvent(done.Get());
    side.join();
    ResetEvent(done.Get());

    // Taken and never answered, and then the link drops: the invocation fails with it.
    RunServiceSide([this](std::vector<CSocket>& held) {
        held.push_back(fake->AcceptInvocation());
        DropLinkWhileWaiting(500);
    });
    stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
    const DWORD returnedAt = GetTickCount();
    SetEvent(callEnded.Get());
    EXPECT_LT(hr, 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(callEndedWhileLinkUp) << "the invocation returned before any answer";
    // Waiting on to the answer's bound would return about 9 s after the drop.
    EXPECT_LT(SinceDrop(returnedAt), kAfterDropMs) << "the invocation went on waiting after the link dropped";
}

TEST_F(RapiOutage, StreamsFailTheirPendingAndLaterCallsOnceTheLinkDrops)
{
    LinkUp();
    // The handheld starts a reply and stalls in the middle of it.
    RunServiceSide([this](std::vector<CSocket>& held) {
        CSocket call = fake->AcceptInvocation();
        const char partial[6] = {1, 2, 3, 4, 5, 6};
        if (FakeService::Answer(call, S_OK) && SendAll(call.Get(), partial, sizeof(partial)))
            held.push_back(std::move(call));
        DropLinkWhileWaiting(500);
    });
    HRESULT hr = E_FAIL;
    IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
    ASSERT_GE(hr, 0);
    ASSERT_NE(stream, nullptr);

    char reply[64] = {};
    ULONG done = 99;
    hr = stream->Read(reply, sizeof(reply), &done);
    const DWORD returnedAt = GetTickCount();
    SetEvent(callEnded.Get());
    EXPECT_FALSE(callEndedWhileLinkUp) << "the Read returned while the reply was incomplete and the link up";
    EXPECT_LT(hr, 0) << "a Read cut short by the link's end";
    // A Read that ignored the link would wait for the fake's give-up, 30 s.
    EXPECT_LT(SinceDrop(returnedAt), kAfterDropMs) << "the pending Read went on waiting after the link dropped";

    const DWORD start = GetTickCount();
    EXPECT_LT(stream->Read(reply, 4, &done), 0);
    const uint32_t word = 0;
    EXPECT_LT(stream->Write(&word, 4, &done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_LT(static_cast<LONG>(GetTickCount() - start), kAfterDropMs) << "calls after the link's end fail at once";
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(RapiOutage, UninitEndsTheStreamsOpenedThroughTheLink)
{
    LinkUp();
    RunServiceSide([this](std::vector<CSocket>& held) {
        CSocket call = fake->AcceptInvocation();
        if (FakeService::Answer(call, S_OK))
            held.push_back(std::move(call));
    });
    HRESULT hr = E_FAIL;
    IRAPIStream* stream = rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
    ASSERT_GE(hr, 0);
    ASSERT_NE(stream, nullptr);

    ASSERT_GE(rapi.Uninit(), 0);
    const DWORD start = GetTickCount();
    char reply[4] = {};
    ULONG done = 99;
    EXPECT_LT(stream->Read(reply, sizeof(reply), &done), 0);
    EXPECT_LT(static_cast<LONG>(GetTickCount() - start), kAfterDropMs) << "a Read of a stream whose link was ended";
    EXPECT_EQ(stream->Release(), 0u);
}

} // namespace
