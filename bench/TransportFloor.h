// The transport on its own: one request word and one reply of a frame's byte count over the
// stand-in stream class on loopback, with no capture, compression or painting behind them.
// The device host serves the replies; the viewer side times request written to reply read.
#pragma once

// Winsock.h first: it brings winsock2.h, which must come before windows.h.
#include "Winsock.h"

#include <cstdint>
#include <vector>

namespace bench {

// How the host writes each reply, and with which stream policy. The first word of a
// connection names the style.
enum class ReplyStyle : uint32_t {
    OneWrite = 0,       // the floor: one Write of the whole reply, sent at once
    StepsImmediate = 1, // three 4-byte Writes and one of the rest, each its own send
    StepsCoalesced = 2, // the same Writes on a coalescing end, as the device library's end
};

// Host side: serves one connection. Each request word is the reply's byte count (at least
// 12); the connection ends at a 0 word or when the peer goes.
void ServeReplies(CSocket socket);

// Viewer side: one connection to the host on port per style, and warmup + runs replies of
// cbReply bytes asked for in turn on each, so that the styles share the machine's moments.
// Each sample is the milliseconds from the request Write to the last reply byte read, read as
// the view reads a frame reply (three words, then the rest). A style's samples are empty when
// the host cannot be reached or a reply comes back short.
struct ReplyTimes {
    std::vector<double> oneWriteMs;
    std::vector<double> stepsImmediateMs;
    std::vector<double> stepsCoalescedMs;
};
ReplyTimes MeasureReplies(uint16_t port, uint32_t cbReply, int warmup, int runs);

} // namespace bench
