// Inflates a block that must be exactly one zlib stream: zlib's uncompress stops at the
// stream's end and ignores whatever follows it, so a sender that announces more bytes than it
// compressed (and sends whatever lay in its buffer behind them) would pass it unseen.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fills out with the inflated bytes; returns what is wrong with the block, empty when it is
// one whole stream ending at its last byte that inflates to exactly expectedSize bytes.
inline std::string InflateWholeStream(const uint8_t* block, size_t size, size_t expectedSize,
                                      std::vector<uint8_t>& out)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return "inflateInit failed";
    z.next_in = const_cast<Bytef*>(block);
    z.avail_in = static_cast<uInt>(size);
    // One spare byte of room, so that a stream inflating to more than expected shows.
    std::vector<uint8_t> room(expectedSize + 1);
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(room.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    const size_t left = z.avail_in;
    inflateEnd(&z);

    std::string problem;
    if (rc != Z_STREAM_END)
        problem = "the block of " + std::to_string(size) + " bytes is not one whole zlib stream (inflate " +
                  std::to_string(rc) + " after " + std::to_string(size - left) + " bytes)";
    else if (left != 0)
        problem = "the zlib stream ends at byte " + std::to_string(size - left) + " of the " + std::to_string(size) +
                  " announced: " + std::to_string(left) + " bytes follow it";
    else if (produced != expectedSize)
        problem = "the zlib stream inflates to " + std::to_string(produced) + " bytes, not " +
                  std::to_string(expectedSize);
    if (problem.empty())
        out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(expectedSize));
    else
        out.clear();
    return problem;
}
