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
    // accepts it, which is after our connect began, so none may end sooner than the bound after
    // that. The accept itself may come seconds after our connect returned on a busy machine, but
    // the service accepts in order: an answer seen on a later connection (a refusal, a drop, the
    // status query's answer) was given after this one was accepted.
    struct Idle {
        CSocket socket;
        DWORD began, returned, endSeen;
        enum End { Open, Refused, Dropped, GotBytes } end;
    };
    const int extra = 40;
    std::vector<Idle> idle;
    for (int i = 0; i < CRapiService::kMaxConnections + extra; ++i) {
        const DWORD began = GetTickCount();
        CSocket s = ConnectLoopback(service.Port());
        ASSERT_TRUE(s.Valid()) << "connection " << i;
        idle.push_back(Idle{std::move(s), began, GetTickCount(), 0, Idle::Open});
    }
    // Moments as ms since the first connect began.
    const DWORD origin = idle.front().began;
    const auto now = [&] { return GetTickCount() - origin; };
    const DWORD firstDropDue = CRapiService::kRequestWaitMs; // the earliest a right service drops

    // Looks at every open connection once and notes when its end was seen: a refusal (beyond
    // the cap, answered at once), or a drop without a byte (at the request's bound).
    int refused = 0;
    size_t open = idle.size();
    const auto look = [&] {
        for (Idle& c : idle) {
            if (c.end != Idle::Open || !ReadableWithin(c.socket.Get(), 0))
                continue;
            int32_t answer = S_OK;
            int error = 0;
            const uint32_t got = ReceiveAll(c.socket.Get(), &answer, 4, &error);
            c.endSeen = now();
            c.end = got == 0                                                        ? Idle::Dropped
                    : got == 4 && answer == HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP) ? Idle::Refused
                                                                                    : Idle::GotBytes;
            refused += c.end == Idle::Refused;
            --open;
            c.socket.Reset();
        }
    };
    while (refused < extra && now() < firstDropDue) {
        look();
        Sleep(10);
    }
    const int threadsHeld = ThreadsOfProcess(service.ProcessId());
    std::fprintf(stderr, "service threads: %d idle, %d with %d connections made in %lu ms (%d refused by then)\n",
                 threadsBefore, threadsHeld, static_cast<int>(idle.size()),
                 static_cast<unsigned long>(idle.back().returned - origin), refused);
    EXPECT_LE(threadsHeld, threadsBefore + CRapiService::kMaxConnections + kHelperThreads)
        << "one thread per connection at most";
    DWORD statusSeen = 0;
    {
        CSocket status = ConnectLoopback(service.Port());
        const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_STATUS};
        int32_t answer = S_OK;
        ASSERT_TRUE(SendAll(status.Get(), &request, sizeof(request)));
        ASSERT_TRUE(ReadableWithin(status.Get(), 30000));
        EXPECT_EQ(ReceiveAll(status.Get(), &answer, 4), 4u);
        statusSeen = now();
        // Answered before any idle connection could have ended, the service still held the cap
        // when it accepted this request; later, a slot may rightly have come free.
        if (statusSeen < firstDropDue) {
            EXPECT_EQ(answer, HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)) << "the cap holds for every request";
        }
    }

    // The rest end at the request's bound. A service that never drops them fails at the end of
    // a wait with room for any machine.
    const DWORD giveUp = idle.back().returned - origin + CRapiService::kRequestWaitMs + 30000;
    while (open > 0 && now() < giveUp) {
        look();
        Sleep(10);
    }
    // Within the bound and 4 s (a wake-up on a busy machine, and our look) after the moment it
    // was known accepted: one wait done twice still fails on the last connections held.
    const DWORD kLateMs = 4000;
    DWORD acceptedBy = statusSeen;
    for (size_t i = idle.size(); i-- > 0;) {
        const Idle& c = idle[i];
        const DWORD laterAnswered = acceptedBy; // an answer on a later connection: after this accept
        if (c.end != Idle::Open && c.endSeen < acceptedBy)
            acceptedBy = c.endSeen;
        EXPECT_NE(c.end, Idle::GotBytes) << "idle connection " << i << " got bytes";
        EXPECT_NE(c.end, Idle::Open) << "idle connection " << i << " still open " << now() << " ms after the first";
        // Accepted while the first 64 were all still held, it is beyond the cap.
        if (static_cast<int>(i) >= CRapiService::kMaxConnections && acceptedBy < firstDropDue) {
            EXPECT_EQ(c.end, Idle::Refused)
                << "idle connection " << i << " beyond the cap, accepted by " << acceptedBy << " ms";
        }
        if (c.end == Idle::Refused) {
            EXPECT_LE(c.endSeen, laterAnswered + kLateMs) << "idle connection " << i << " refused late";
        }
        if (c.end != Idle::Dropped)
            continue;
        // 50 ms for a wait that Wine ends on a clock tick a little before ours.
        EXPECT_GE(c.endSeen - (c.began - origin) + 50, CRapiService::kRequestWaitMs)
            << "idle connection " << i << " dropped before the bound";
        EXPECT_LE(c.endSeen - acceptedBy, CRapiService::kRequestWaitMs + kLateMs)
            << "idle connection " << i << " dropped late: accepted by " << acceptedBy << " ms, seen at " << c.endSeen;
    }
    std::fprintf(stderr, "refused %d in all; status answered at %lu ms\n", refused,
                 static_cast<unsigned long>(statusSeen));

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
