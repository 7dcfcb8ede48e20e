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
    // Connections that never send their request.
    const int extra = 40;
    std::vector<CSocket> idle;
    for (int i = 0; i < CRapiService::kMaxConnections + extra; ++i) {
        idle.push_back(ConnectLoopback(service.Port()));
        ASSERT_TRUE(idle.back().Valid()) << "connection " << i;
    }
    const DWORD opened = GetTickCount();

    // Those beyond the cap are answered a refusal at once and closed; the rest are waited on.
    int refused = 0;
    const DWORD refusalDeadline = opened + 3000; // well before the request's bound
    while (refused < extra && GetTickCount() - refusalDeadline > 0x80000000u) {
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
    EXPECT_EQ(refused, extra);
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
        ASSERT_TRUE(ReadableWithin(status.Get(), 3000));
        EXPECT_EQ(ReceiveAll(status.Get(), &answer, 4), 4u);
        EXPECT_EQ(answer, HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)) << "the cap holds for every request";
    }

    // At the request's bound the service drops the connections that sent nothing.
    for (CSocket& s : idle) {
        if (!s.Valid())
            continue;
        const DWORD spent = GetTickCount() - opened;
        const DWORD limit = CRapiService::kRequestWaitMs + 3000;
        ASSERT_TRUE(ReadableWithin(s.Get(), spent < limit ? limit - spent : 0))
            << "an idle connection still open " << GetTickCount() - opened << " ms after its connect";
        char byte = 0;
        int error = 0;
        EXPECT_EQ(ReceiveAll(s.Get(), &byte, 1, &error), 0u) << "an idle connection got bytes";
    }
    EXPECT_GE(GetTickCount() - opened + 100, CRapiService::kRequestWaitMs) << "dropped before the bound";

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
    while (ThreadsOfProcess(service.ProcessId()) > threadsBefore + kHelperThreads && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_LE(ThreadsOfProcess(service.ProcessId()), threadsBefore + kHelperThreads)
        << "threads left after the connections ended";
}

} // namespace
