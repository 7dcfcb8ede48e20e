// Stream-mode invocation through RAPI.DLL and the service, against the Echo test extension:
// the stream's guarantees, several streams at once, and the names the service refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>

#include "RapiTestSupport.h"

namespace {

// One service process serves the whole suite, so its counters run on from test to test and tests
// compare them with values taken at their start. Each test has its own RapiDll, initialised in
// SetUp and uninitialised in TearDown.
class RapiInvoke : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_service = new ServiceProcess;
        ASSERT_TRUE(s_service->Start());
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }
    void SetUp() override
    {
        // Checked before each test, because the service is shared and an earlier test may have
        // ended it.
        ASSERT_TRUE(s_service->Running());
        SetServicePort(s_service->Port());
        ASSERT_TRUE(rapi.Loaded());
        ASSERT_TRUE(rapi.InitAndWait());
    }
    void TearDown() override { rapi.Uninit(); }

    // Invokes Echo and checks its opening message: a 4-byte length, then the input itself. An
    // input of 300 bytes comes back as 300 and those bytes, an empty one as the length 0 alone.
    // ASSERT cannot be used in a function that returns a value, so callers test the stream for
    // null themselves. They also own the reference and must release it.
    IRAPIStream* OpenEcho(const std::vector<BYTE>& input = {})
    {
        HRESULT hr = E_FAIL;
        IRAPIStream* stream = rapi.InvokeStream(L"RapiTestExtensions.dll", L"Echo", &hr, input);
        EXPECT_GE(hr, 0);
        // No input here has this size, so a length that was never read cannot pass for a right
        // one.
        uint32_t length = 0xffffffff;
        std::vector<BYTE> echoed(input.size());
        EXPECT_TRUE(stream != nullptr && ReadExactly(stream, &length, 4));
        EXPECT_EQ(length, input.size());
        if (!input.empty()) {
            EXPECT_TRUE(ReadExactly(stream, echoed.data(), static_cast<ULONG>(echoed.size())));
        }
        EXPECT_EQ(echoed, input) << "the input buffer reaches the device function unchanged";
        return stream;
    }

    // Bytes that depend on their position: seed 1 gives 1, 8, 15 and so on. As 7 is odd, the
    // sequence repeats only after 256 bytes, so a small shift or loss shows, and different seeds
    // tell the streams apart.
    static std::vector<BYTE> Pattern(size_t n, int seed)
    {
        std::vector<BYTE> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<BYTE>((i * 7 + seed) & 0xff);
        return v;
    }

    // Sends a 4-byte length and the message, then expects the same bytes back. The message must
    // not be empty, because a length of 0 tells Echo to return. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    static void ExpectEcho(IRAPIStream* stream, const std::vector<BYTE>& message)
    {
        ASSERT_TRUE(WriteWord(stream, static_cast<uint32_t>(message.size())));
        ULONG done = 0;
        ASSERT_GE(stream->Write(message.data(), static_cast<ULONG>(message.size()), &done), 0);
        EXPECT_EQ(done, message.size());
        std::vector<BYTE> back(message.size());
        // Cleared so that the count checked next comes from the Read and not from the Write before
        // it.
        done = 0;
        ASSERT_GE(stream->Read(back.data(), static_cast<ULONG>(back.size()), &done), 0);
        EXPECT_EQ(done, message.size()) << "a Read returns only when all bytes asked for are there";
        EXPECT_EQ(back, message);
    }

    // Static because the suite's set-up and tear-down run without a fixture object.
    static ServiceProcess* s_service;
    RapiDll rapi;
};

ServiceProcess* RapiInvoke::s_service = nullptr;

TEST_F(RapiInvoke, StreamCarriesBytesBothWaysAndEndsWhenTheDeviceFunctionReturns)
{
    // Read before the invocation starts, so that the end of the test can wait for exactly one
    // more.
    const uint32_t finished = QueryStatus(s_service->Port()).finishedInvocations;
    IRAPIStream* stream = OpenEcho(Pattern(300, 1));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(rapi.lastOutputSize, 0u);
    EXPECT_EQ(rapi.lastOutput, nullptr);

    // Sizes from one byte to far more than a socket buffer holds, so reads span many segments.
    for (size_t size : {1u, 4u, 1500u, 300000u})
        ExpectEcho(stream, Pattern(size, static_cast<int>(size)));

    ASSERT_TRUE(WriteWord(stream, 0)); // Echo returns, the service closes the device end
    uint32_t word = 0;
    // A 4-byte read cannot yield 99, so the 0 expected below must have been written by Read.
    ULONG done = 99;
    EXPECT_GE(stream->Read(&word, 4, &done), 0);
    EXPECT_EQ(done, 0u) << "the end of the stream shows as a short read";
    stream->Release();

    // The service finishes the call in its own time, so the test waits for the raised count
    // instead of asking once.
    const rapiwire::StatusReply status = WaitForQuiet(s_service->Port(), finished + 1);
    EXPECT_EQ(status.activeInvocations, 0u);
    EXPECT_EQ(status.finishedInvocations, finished + 1);
}

TEST_F(RapiInvoke, SeveralStreamsAtOnceAreServedIndependently)
{
    const uint32_t finished = QueryStatus(s_service->Port()).finishedInvocations;
    std::vector<IRAPIStream*> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(OpenEcho(Pattern(10 + i, i)));
        ASSERT_NE(streams.back(), nullptr);
    }
    // OpenEcho has already read each function's opening message, so all three are running by now
    // and none has been told to return.
    EXPECT_EQ(QueryStatus(s_service->Port()).activeInvocations, 3u);
    // Serves the streams in the reverse of the order they were opened, so a service that handled
    // them one after another would get stuck. The first round sends 1002, 1001 and 1000 bytes. The
    // index is compared before it is decremented, so the body sees 2, 1, 0 and no wrapped value.
    for (int round = 0; round < 2; ++round)
        for (size_t i = streams.size(); i-- > 0;)
            ExpectEcho(streams[i], Pattern(1000 + i, static_cast<int>(i + round)));
    for (IRAPIStream* s : streams) {
        WriteWord(s, 0);
        s->Release();
    }
    EXPECT_EQ(WaitForQuiet(s_service->Port(), finished + 3).activeInvocations, 0u);
}

TEST_F(RapiInvoke, StreamCountsReferencesAndClosesOnTheLastRelease)
{
    const uint32_t finished = QueryStatus(s_service->Port()).finishedInvocations;
    IRAPIStream* stream = OpenEcho();
    ASSERT_NE(stream, nullptr);

    IStream* asStream = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&asStream)), S_OK);
    EXPECT_EQ(static_cast<IStream*>(stream), asStream);
    IUnknown* asUnknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
    // Starts non-null to show that a failed QueryInterface clears the pointer, as COM requires.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // The two successful queries raised the count from 1 to 3; these releases bring it back to 1.
    asStream->Release();
    asUnknown->Release();
    ExpectEcho(stream, Pattern(64, 3)); // still open: only the extra references went

    // A byte pipe offers nothing else, and saying so leaves the stream as it was.
    const LARGE_INTEGER zero = {};
    ULARGE_INTEGER position = {};
    STATSTG stat = {};
    IStream* clone = reinterpret_cast<IStream*>(1);
    DWORD timeout = 0;
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &position), E_NOTIMPL);
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), E_NOTIMPL);
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(stream->SetRapiStat(STREAM_TIMEOUT_READ, 100), E_NOTIMPL);
    EXPECT_EQ(stream->GetRapiStat(STREAM_TIMEOUT_READ, &timeout), E_NOTIMPL);
    ExpectEcho(stream, Pattern(16, 5));

    // The last release closes the desktop end without a goodbye; the device function sees the
    // end of its stream and returns.
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(WaitForQuiet(s_service->Port(), finished + 1).activeInvocations, 0u);
}

// One pair of names to be refused. The reason is printed with a failure, since all cases run
// through the same checks.
struct Refusal {
    const char* why;
    std::wstring library;
    std::wstring function;
};

TEST_F(RapiInvoke, RefusedOrMissingLibrariesAndExportsFailAndLoadNothing)
{
    // Every path form names the real, loadable test extension: only the name check stops it.
    const std::wstring folder = OwnFolder();
    // With the folder C:\t\bin, the parent case becomes ..\bin\RapiTestExtensions.dll and the
    // drive case C:RapiTestExtensions.dll, which Windows resolves against that drive's current
    // folder. The last three carry no path and must fail because the library or the exact export
    // name does not exist.
    const Refusal refusals[] = {
        {"absolute path", folder + L"\\RapiTestExtensions.dll", L"Echo"},
        {"directory part", L".\\RapiTestExtensions.dll", L"Echo"},
        {"forward slash", L"./RapiTestExtensions.dll", L"Echo"},
        {"parent folder", L"..\\" + folder.substr(folder.find_last_of(L"\\/") + 1) + L"\\RapiTestExtensions.dll",
         L"Echo"},
        {"drive", folder.substr(0, 2) + L"RapiTestExtensions.dll", L"Echo"},
        {"missing library", L"NoSuchLibrary.dll", L"Echo"},
        {"missing export", L"RapiTestExtensions.dll", L"NoSuchExport"},
        {"decorated export", L"RapiTestExtensions.dll", L"Echo@20"},
    };
    // Waits for calls left from earlier tests; one that ended later would change the counts
    // compared below.
    const rapiwire::StatusReply before = WaitForQuiet(s_service->Port(), 0);
    for (const Refusal& r : refusals) {
        // Starts as success, so a call that leaves it unset fails the check.
        HRESULT hr = S_OK;
        IRAPIStream* stream = rapi.InvokeStream(r.library.c_str(), r.function.c_str(), &hr);
        EXPECT_LT(hr, 0) << r.why;
        EXPECT_EQ(stream, nullptr) << r.why;
        EXPECT_EQ(rapi.lastOutputSize, 0u) << r.why;
        EXPECT_EQ(rapi.lastOutput, nullptr) << r.why;
        // Asked at once: a refusal is answered only when the library is unloaded again.
        EXPECT_EQ(QueryStatus(s_service->Port()).modules, before.modules) << r.why << ": nothing stays loaded";
    }
    const rapiwire::StatusReply after = QueryStatus(s_service->Port());
    EXPECT_EQ(after.finishedInvocations, before.finishedInvocations) << "nothing was called";
    EXPECT_EQ(after.activeInvocations, 0u);

    // The same service still serves a proper invocation.
    IRAPIStream* stream = OpenEcho();
    ASSERT_NE(stream, nullptr);
    WriteWord(stream, 0);
    stream->Release();
}

TEST_F(RapiInvoke, InvalidArgumentsFailWithoutAStream)
{
    // The outputs start with values that are not empty, so the checks show that failing calls
    // clear them.
    DWORD cbOutput = 5;
    BYTE* output = reinterpret_cast<BYTE*>(1);
    IRAPIStream* stream = reinterpret_cast<IRAPIStream*>(1);
    EXPECT_LT(rapi.Invoke(nullptr, L"Echo", 0, nullptr, &cbOutput, &output, &stream, 0), 0);
    EXPECT_EQ(stream, nullptr);
    // Set again because the first call has cleared it, and the second must be seen to do so too.
    stream = reinterpret_cast<IRAPIStream*>(1);
    EXPECT_LT(rapi.Invoke(L"RapiTestExtensions.dll", L"", 0, nullptr, &cbOutput, &output, &stream, 0), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(cbOutput, 0u);
    EXPECT_EQ(output, nullptr);
}

// One check decides for both ends; its bounds, inclusive.
TEST(InvokeRequestCheck, NamesPresentAndSizesWithinTheirBounds)
{
    using namespace rapiwire;
    // Each limit is valid when met exactly and invalid one above. The last case has every field at
    // its 32-bit maximum, where a check on a wrapped sum could be fooled: 0xffffffff twice adds up
    // to 0xfffffffe.
    const struct {
        InvokeRequest request;
        bool valid;
    } cases[] = {
        {{1, 1, 0}, true},
        {{kMaxLibraryChars, kMaxFunctionChars, kMaxInputBytes}, true},
        {{0, 1, 0}, false},
        {{1, 0, 0}, false},
        {{kMaxLibraryChars + 1, 1, 0}, false},
        {{1, kMaxFunctionChars + 1, 0}, false},
        {{1, 1, kMaxInputBytes + 1}, false},
        {{0xffffffffu, 0xffffffffu, 0xffffffffu}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidInvokeRequest(c.request), c.valid)
            << c.request.cchLibrary << " " << c.request.cchFunction << " " << c.request.cbInput;
}

// The service applies the check to what arrives, whatever sent it: a request that RAPI.DLL
// would not make is refused before any name or input is read.
TEST_F(RapiInvoke, ServiceRefusesARequestOutsideTheBounds)
{
    const rapiwire::StatusReply before = WaitForQuiet(s_service->Port(), 0);
    // Each body breaks one rule only: library name too long, function name empty, input too large.
    // The other lengths, 22 and 4, fit RapiTestExtensions.dll and Echo, so they cannot be the
    // cause of the refusal.
    const rapiwire::InvokeRequest bodies[] = {
        {rapiwire::kMaxLibraryChars + 1, 4, 0},
        {22, 0, 0},
        {22, 4, rapiwire::kMaxInputBytes + 1},
    };
    for (const rapiwire::InvokeRequest& body : bodies) {
        // Declared before the socket, so Winsock is started first and, as locals are destroyed in
        // reverse order, outlives it.
        CWinsockSession winsock;
        CSocket s = ConnectLoopback(s_service->Port());
        ASSERT_TRUE(s.Valid());
        const rapiwire::RequestHeader header = {rapiwire::kMagic, rapiwire::OP_INVOKE};
        ASSERT_TRUE(SendAll(s.Get(), &header, sizeof(header)));
        ASSERT_TRUE(SendAll(s.Get(), &body, sizeof(body)));
        shutdown(s.Get(), SD_SEND); // nothing follows: a service that reads on gets the end
        int32_t answer = S_OK;
        ASSERT_EQ(ReceiveAll(s.Get(), &answer, sizeof(answer)), sizeof(answer));
        EXPECT_EQ(answer, E_INVALIDARG) << body.cchLibrary << " " << body.cchFunction << " " << body.cbInput;
    }
    const rapiwire::StatusReply after = QueryStatus(s_service->Port());
    // Equal counts show that the refused requests neither left a library loaded nor ran a
    // function.
    EXPECT_EQ(after.modules, before.modules);
    EXPECT_EQ(after.finishedInvocations, before.finishedInvocations);
}

} // namespace
