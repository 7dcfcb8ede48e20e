// The service against a hostile desktop: exports of another signature called as extension
// functions, and idle connections by the hundred. It keeps serving everyone else.
#include <gtest/gtest.h>

#include <cstdio>

#include "RapiService.h"
#include "RapiTestSupport.h"

namespace {

IRAPIStream* OpenEcho(RapiDll& rapi)
{
    HRESULT hr = E_FAIL;
    IRAPIStream* stream = rapi.InvokeStream(L"RapiTestExtensions.dll", L"Echo", &hr);
    uint32_t inputLength = 99;
    if (hr < 0 || stream == nullptr || !ReadExactly(stream, &inputLength, 4) || inputLength != 0) {
        if (stream != nullptr && hr >= 0)
            stream->Release();
        return nullptr;
    }
    return stream;
}

// RAPI.DLL sits in the service's folder, and its entries are exports like any other.
TEST(ServiceDefence, AnExportOfAnotherSignatureEndsItsStreamAndNotTheService)
{
    ServiceProcess service;
    ASSERT_TRUE(service.Start());
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());
    ASSERT_TRUE(rapi.InitAndWait());
    IRAPIStream* bystander = OpenEcho(rapi);
    ASSERT_NE(bystander, nullptr);

    const struct {
        const wchar_t* function;
        const char* shape;
    } exports[] = {
        {L"CeRapiUninit", "no arguments: pops none of the five"},
        {L"CeRapiInitEx", "one argument: pops 4 of the 20 bytes"},
    };
    for (const auto& e : exports) {
        HRESULT hr = E_FAIL;
        IRAPIStream* stream = rapi.InvokeStream(L"RAPI.DLL", e.function, &hr);
        ASSERT_GE(hr, 0) << e.shape << ": the export exists, so the service calls it";
        ASSERT_NE(stream, nullptr);
        char byte = 0;
        ULONG done = 99;
        EXPECT_GE(stream->Read(&byte, 1, &done), 0) << e.shape;
        EXPECT_EQ(done, 0u) << e.shape << ": the stream ends when the call returns";
        stream->Release();
        ASSERT_TRUE(service.Running()) << e.shape;
    }

    // Everyone else is still served: the connection that was open and a new one.
    for (IRAPIStream* s : {bystander, OpenEcho(rapi)}) {
        ASSERT_NE(s, nullptr);
        const uint32_t message[2] = {4, 0x51525354};
        ULONG done = 0;
        ASSERT_GE(s->Write(message, sizeof(message), &done), 0);
        uint32_t back = 0;
        EXPECT_TRUE(ReadExactly(s, &back, 4));
        EXPECT_EQ(back, message[1]);
        WriteWord(s, 0);
        s->Release();
    }
    rapi.Uninit();
}

TEST(ServiceDefence, IdleConnectionsAreCappedRefusedBeyondTheCapAndDroppedAtTheRequestBound)
{
    ServiceProcess service;
    ASSERT_TRUE(service.Start());
    CWinsockSession winsock;
    const int threadsBefore = ThreadsOfProcess(service.ProcessId());
    ASSERT_GT(threadsBefore, 0);

    // Wine may start a thread of its own in the service (none was seen here); the cap is what
    // is checked, against 105 threads for these connections before it.
    const int kHelperThreads = 2;
    // Connections that never send their request. The service starts each one's wait when it
    // accepts it, which is after our connect began (the earliest moment it can drop it) and
    // after our connect returned (it may accept later still, on a busy machine).
    const int extra = 40;
    std::vector<CSocket> idle;
    std::vector<DWORD> connectBegan, connectReturned;
    for (int i = 0; i < CRapiService::kMaxConnections + extra; ++i) {
        connectBegan.push_back(GetTickCount());
        idle.push_back(ConnectLoopback(service.Port()));
        connectReturned.push_back(GetTickCount());
        ASSERT_TRUE(idle.back().Valid()) << "connection " << i;
    }
    // No idle connection may be dropped before this moment; until then the cap is full.
    const DWORD firstDropDue = connectBegan.front() + CRapiService::kRequestWaitMs;
    const auto beforeFirstDrop = [&] { return GetTickCount() - firstDropDue > 0x80000000u; };

    // Those beyond the cap are answered a refusal at once and closed; the rest are waited on.
    int refused = 0;
    while (refused < extra && beforeFirstDrop()) {
        for (CSocket& s : idle) {
            if (!s.Valid() || !ReadableWithin(s.Get(), 0))
                continue;
            int32_t answer = S_OK;
            if (ReceiveAll(s.Get(), &answer, 4) == 4 && answer == HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)) {
                ++refused;
                s.Reset();
            }
        }
        Sleep(10);
    }
    EXPECT_EQ(refused, extra) << "refusals not answered before the first idle connection was due to drop";
    const int threadsHeld = ThreadsOfProcess(service.ProcessId());
    std::fprintf(stderr, "service threads: %d idle, %d with %d connections open (%d refused)\n", threadsBefore,
                 threadsHeld, static_cast<int>(idle.size()), refused);
    EXPECT_LE(threadsHeld, threadsBefore + CRapiService::kMaxConnections + kHelperThreads)
        << "one thread per connection at most";
    {
        CSocket status = ConnectLoopback(service.Port());
        const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_STATUS};
        int32_t answer = S_OK;
        ASSERT_TRUE(SendAll(status.Get(), &request, sizeof(request)));
        ASSERT_TRUE(ReadableWithin(status.Get(), 30000));
        EXPECT_EQ(ReceiveAll(status.Get(), &answer, 4), 4u);
        // Answered before any idle connection could have ended, the service still held the cap
        // when it accepted this request; later, a slot may rightly have come free.
        if (beforeFirstDrop())
            EXPECT_EQ(answer, HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)) << "the cap holds for every request";
        else
            std::fprintf(stderr, "the status answer came after the first drop was due: cap not judged\n");
    }

    // At the request's bound the service drops the connections that sent nothing: none before
    // the bound from its connect's start, each within the bound and 4 s (a busy machine's
    // accept and wake-up) from its connect's return, so one wait done twice still fails.
    const DWORD kLateMs = 4000;
    for (size_t i = 0; i < idle.size(); ++i) {
        CSocket& s = idle[i];
        if (!s.Valid())
            continue;
        const DWORD due = connectReturned[i] + CRapiService::kRequestWaitMs + kLateMs;
        const DWORD left = GetTickCount() - due > 0x80000000u ? due - GetTickCount() : 0;
        ASSERT_TRUE(ReadableWithin(s.Get(), left))
            << "idle connection " << i << " still open " << GetTickCount() - connectReturned[i]
            << " ms after its connect returned";
        const DWORD seenClosed = GetTickCount();
        // 50 ms for a wait that Wine ends on a clock tick a little before ours.
        EXPECT_GE(seenClosed - connectBegan[i] + 50, CRapiService::kRequestWaitMs)
            << "idle connection " << i << " dropped before the bound";
        char byte = 0;
        int error = 0;
        EXPECT_EQ(ReceiveAll(s.Get(), &byte, 1, &error), 0u) << "an idle connection got bytes";
    }

    // And then serves a real desktop again.
    RapiDll rapi;
    ASSERT_TRUE(rapi.Loaded());
    ASSERT_TRUE(rapi.InitAndWait());
    IRAPIStream* stream = OpenEcho(rapi);
    ASSERT_NE(stream, nullptr);
    WriteWord(stream, 0);
    stream->Release();
    rapi.Uninit();
    const DWORD start = GetTickCount();
    while (ThreadsOfProcess(service.ProcessId()) > threadsBefore + kHelperThreads && GetTickCount() - start < 30000)
        Sleep(20);
    EXPECT_LE(ThreadsOfProcess(service.ProcessId()), threadsBefore + kHelperThreads)
        << "threads left after the connections ended";
}

} // namespace
