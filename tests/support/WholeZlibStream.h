// Inflates a block that must be exactly one zlib stream: zlib's uncompress stops at the
// stream's end and ignores whatever follows it, so a sender that announces more bytes than it
// compressed (and sends whatever lay in its buffer behind them) would pass it unseen.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes a block of blockSize bytes piece by piece, so that a reader can stop as soon as the
// stream has ended before the block has: the bytes announced behind it may never be sent.
class WholeStreamInflater {
public:
    WholeStreamInflater(size_t blockSize, size_t expectedSize)
        : m_blockSize(blockSize), m_expectedSize(expectedSize), m_out(expectedSize + 1)
    {
        // One spare byte of room, so that a stream inflating to more than expected shows.
        if (inflateInit(&m_z) != Z_OK) {
            m_problem = "inflateInit failed";
            return;
        }
        m_ready = true;
        m_z.next_out = m_out.data();
        m_z.avail_out = static_cast<uInt>(m_out.size());
    }
    ~WholeStreamInflater()
    {
        if (m_ready)
            inflateEnd(&m_z);
    }
    WholeStreamInflater(const WholeStreamInflater&) = delete;
    WholeStreamInflater& operator=(const WholeStreamInflater&) = delete;

    // Inflates the next piece; false once the block is known to be faulty or the stream has
    // ended, when nothing more is to be fed.
    bool Feed(const uint8_t* piece, size_t size)
    {
        if (!m_problem.empty() || m_ended)
            return false;
        m_z.next_in = const_cast<Bytef*>(piece);
        m_z.avail_in = static_cast<uInt>(size);
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        m_fed += size - m_z.avail_in;
        if (m_z.total_out > m_expectedSize) {
            m_problem = "the zlib stream inflates to more than " + std::to_string(m_expectedSize) + " bytes";
        } else if (rc == Z_STREAM_END) {
            m_ended = true;
            if (m_fed != m_blockSize)
                m_problem = "the zlib stream ends at byte " + std::to_string(m_fed) + " of the " +
                            std::to_string(m_blockSize) + " announced: " + std::to_string(m_blockSize - m_fed) +
                            " bytes follow it";
        } else if (rc != Z_OK) {
            m_problem = "the block is not a zlib stream (inflate " + std::to_string(rc) + " after " +
                        std::to_string(m_fed) + " of its " + std::to_string(m_blockSize) + " bytes)";
        }
        return m_problem.empty() && !m_ended;
    }

    // What is wrong with the block once all of it has been fed; empty when it was one whole
    // stream that inflated to exactly the expected size. Out then holds the inflated bytes.
    std::string Finish(std::vector<uint8_t>& out)
    {
        out.clear();
        if (m_problem.empty() && !m_ended)
            m_problem = "the zlib stream does not end within the " + std::to_string(m_blockSize) + " bytes announced";
        if (m_problem.empty() && m_z.total_out != m_expectedSize)
            m_problem = "the zlib stream inflates to " + std::to_string(m_z.total_out) + " bytes, not " +
                        std::to_string(m_expectedSize);
        if (m_problem.empty())
            out.assign(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_expectedSize));
        return m_problem;
    }

private:
    const size_t m_blockSize;
    const size_t m_expectedSize;
    std::vector<uint8_t> m_out;
    z_stream m_z = {};
    bool m_ready = false;
    bool m_ended = false;
    size_t m_fed = 0;
    std::string m_problem;
};

// The whole block at once: what is wrong with it, empty when it is one whole stream ending at
// its last byte that inflates to exactly expectedSize bytes, which out then holds.
inline std::string InflateWholeStream(const uint8_t* block, size_t size, size_t expectedSize,
                                      std::vector<uint8_t>& out)
{
    WholeStreamInflater inflater(size, expectedSize);
    inflater.Feed(block, size);
    return inflater.Finish(out);
}
