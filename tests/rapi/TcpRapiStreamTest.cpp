// The stand-in stream's coalescing end: what it holds, when it sends, and that a send failing
// after its Write returned fails the next call instead of vanishing.
#include <gtest/gtest.h>

#include <vector>

#include "RapiTestSupport.h"
#include "TcpRapiStream.h"

namespace {

// A connected loopback pair: a coalescing stream on one end, a plain socket on the other.
class CoalescingStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint16_t port = 0;
        CSocket listener = ListenLoopback(0, &port);
        ASSERT_TRUE(listener.Valid());
        peer = ConnectLoopback(port);
        ASSERT_TRUE(peer.Valid());
        CSocket end(accept(listener.Get(), nullptr, nullptr));
        ASSERT_TRUE(end.Valid());
        endSocket = end.Get();
        stream = CTcpRapiStream::Create(std::move(end), WritePolicy::Coalesce);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        if (stream != nullptr)
            stream->Release();
    }

    bool PeerHasBytes(DWORD waitMs) { return ReadableWithin(peer.Get(), waitMs); }

    std::vector<char> PeerReceives(uint32_t cb)
    {
        std::vector<char> got(cb);
        got.resize(ReceiveAll(peer.Get(), got.data(), cb));
        return got;
    }

    HRESULT Write(const std::vector<char>& bytes, ULONG* done = nullptr)
    {
        ULONG count = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &count);
        if (done != nullptr)
            *done = count;
        return hr;
    }

    CWinsockSession winsock;
    CSocket peer;
    SOCKET endSocket = INVALID_SOCKET;
    CTcpRapiStream* stream = nullptr;
};

std::vector<char> Pattern(size_t cb, char seed)
{
    std::vector<char> bytes(cb);
    for (size_t i = 0; i < cb; ++i)
        bytes[i] = static_cast<char>(seed + i * 13);
    return bytes;
}

// A frame reply's steps: three words and a block.
std::vector<std::vector<char>> ReplySteps(size_t block)
{
    return {Pattern(4, 1), Pattern(4, 2), Pattern(4, 3), Pattern(block, 4)};
}

std::vector<char> Joined(const std::vector<std::vector<char>>& steps)
{
    std::vector<char> all;
    for (const std::vector<char>& s : steps)
        all.insert(all.end(), s.begin(), s.end());
    return all;
}

} // namespace

TEST_F(CoalescingStream, SmallRepliesAreHeldUntilTheEndReadsThenCrossUnchanged)
{
    const auto steps = ReplySteps(200);
    for (const auto& step : steps) {
        ULONG done = 0;
        ASSERT_EQ(Write(step, &done), S_OK);
        EXPECT_EQ(done, step.size());
    }
    EXPECT_FALSE(PeerHasBytes(100)) << "nothing is sent before this end reads";

    const uint32_t command = 1000;
    ASSERT_TRUE(SendAll(peer.Get(), &command, 4));
    uint32_t word = 0;
    ULONG done = 0;
    ASSERT_EQ(stream->Read(&word, 4, &done), S_OK);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(word, command);
    EXPECT_EQ(PeerReceives(212), Joined(steps));
}

// Each write counts its own bytes only, whether they were held or went out together with the
// held ones.
TEST_F(CoalescingStream, ALargeBlockGoesAtOnceWithWhatIsHeldAndReleaseSendsTheRest)
{
    const auto steps = ReplySteps(100000);
    for (const auto& step : steps) {
        ULONG done = 0;
        ASSERT_EQ(Write(step, &done), S_OK);
        EXPECT_EQ(done, step.size());
    }
    EXPECT_EQ(PeerReceives(100012), Joined(steps)) << "the block went without this end reading";

    const std::vector<char> tail = Pattern(12, 9);
    ULONG done = 0;
    ASSERT_EQ(Write(tail, &done), S_OK);
    EXPECT_EQ(done, tail.size());
    stream->Release();
    stream = nullptr;
    EXPECT_EQ(PeerReceives(12), tail);
    char more = 0;
    EXPECT_EQ(recv(peer.Get(), &more, 1, 0), 0) << "the end closed after sending what it held";
}

TEST_F(CoalescingStream, AHeldSendThatFailsFailsTheNextReadAndEveryLaterCall)
{
    ASSERT_EQ(Write(Pattern(12, 1)), S_OK);
    // Sending is now impossible, receiving is not: only a remembered failure fails the read.
    ASSERT_EQ(shutdown(endSocket, SD_SEND), 0);
    const uint32_t commands[2] = {1000, 1000}; // a read that ignored the failure would get one
    ASSERT_TRUE(SendAll(peer.Get(), commands, sizeof(commands)));

    uint32_t word = 0;
    ULONG done = 99;
    EXPECT_LT(stream->Read(&word, 4, &done), 0);
    EXPECT_EQ(done, 0u);
    ULONG written = 99;
    EXPECT_LT(Write(Pattern(4, 2), &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_LT(stream->Read(&word, 4, &done), 0);
}

TEST_F(CoalescingStream, ALargeWriteThatFailsFailsItselfAndStaysFailed)
{
    ASSERT_EQ(Write(Pattern(12, 1)), S_OK);
    ASSERT_EQ(shutdown(endSocket, SD_SEND), 0);
    EXPECT_LT(Write(Pattern(100000, 2)), 0);
    const uint32_t command = 1000;
    ASSERT_TRUE(SendAll(peer.Get(), &command, 4));
    uint32_t word = 0;
    ULONG done = 99;
    EXPECT_LT(stream->Read(&word, 4, &done), 0) << "held words went with the failed send";
}
