/*
 * Both functions walk a log in order, open a frame at each screen request and scan forward to the
 * next request for the events that belong to it. A request whose reply is incomplete still adds a
 * frame, with its encoded or painted flag false, so that positions in the two results keep
 * matching. The stage times come from differences between event ticks.
 */
#include "FrameAnalysis.h"

#include "Protocol.h"
#include "Stopwatch.h"

namespace bench {

namespace {

bool IsScreenRequestRead(const Event& e)
{
    // The size test keeps out longer reads that merely begin with the same value.
    return e.kind == EventKind::Read && e.bytes == sizeof(uint32_t) && e.value == CMD_SCREEN;
}

bool IsScreenRequestWrite(const Event& e)
{
    return e.kind == EventKind::Write && e.bytes == sizeof(uint32_t) && e.value == CMD_SCREEN;
}

} // namespace

std::vector<DeviceFrame> AnalyseDeviceLog(const std::vector<Event>& events)
{
    std::vector<DeviceFrame> frames;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!IsScreenRequestRead(events[i]))
            continue;
        // Timing starts when the command has arrived, so the idle wait inside the read is not
        // counted.
        const int64_t command = events[i].end;
        DeviceFrame frame;
        const Event* compress = nullptr;
        int writes = 0;
        int64_t lastWrite = 0;
        // The reply is the next four writes: three header words, then the compressed bytes.
        for (size_t j = i + 1; j < events.size() && writes < 4 && !IsScreenRequestRead(events[j]); ++j) {
            const Event& e = events[j];
            if (e.kind == EventKind::ScreenBlit)
                frame.blitMs += TicksToMs(e.end - e.begin);
            else if (e.kind == EventKind::Compress && compress == nullptr)
                compress = &e;
            else if (e.kind == EventKind::Write) {
                // The second header word carries the compressed size.
                if (writes == 1)
                    frame.cbCompressed = e.value;
                ++writes;
                lastWrite = e.end;
            }
        }
        // A size of zero means a reply without a frame. For a command read at 10 ms, compression
        // from 14 to 20 and a last write ending at 21, capture is 4, compress 6, compute 10 and
        // reply 1.
        if (compress != nullptr && writes == 4 && frame.cbCompressed != 0) {
            frame.encoded = true;
            frame.captureMs = TicksToMs(compress->begin - command);
            frame.compressMs = TicksToMs(compress->end - compress->begin);
            frame.computeMs = TicksToMs(compress->end - command);
            frame.replyMs = TicksToMs(lastWrite - compress->end);
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<ViewFrame> AnalyseViewLog(const std::vector<Event>& events)
{
    // Enclosing calls are logged when they return, after what happened inside them.
    std::vector<const Event*> callers;
    for (const Event& e : events)
        if (e.kind == EventKind::Fetch || e.kind == EventKind::Input)
            callers.push_back(&e);

    std::vector<ViewFrame> frames;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!IsScreenRequestWrite(events[i]))
            continue;
        const int64_t request = events[i].begin;
        ViewFrame frame;
        const Event* caller = nullptr;
        // No break: the last match wins, and as an outer call is logged after the calls inside it,
        // that is the outermost one. Without a match the cause stays Poll.
        for (const Event* c : callers)
            if (c->begin <= request && request <= c->end)
                caller = c;
        if (caller != nullptr)
            frame.cause = caller->kind == EventKind::Fetch ? FrameCause::Fetch : FrameCause::Input;

        int reads = 0;
        int64_t lastRead = 0;
        const Event* uncompress = nullptr;
        const Event* paint = nullptr;
        for (size_t j = i + 1; j < events.size() && !IsScreenRequestWrite(events[j]); ++j) {
            const Event& e = events[j];
            // Only the first four reads make up the reply; later ones must not move lastRead.
            if (e.kind == EventKind::Read && reads < 4) {
                if (reads == 1)
                    frame.cbCompressed = e.value;
                ++reads;
                lastRead = e.end;
            } else if (e.kind == EventKind::Uncompress && uncompress == nullptr) {
                // A paint logged before the uncompress cannot show this frame, so paints count
                // only after it.
                uncompress = &e;
            } else if (e.kind == EventKind::Paint && paint == nullptr && uncompress != nullptr) {
                paint = &e;
            }
        }
        if (reads == 4 && uncompress != nullptr && paint != nullptr) {
            frame.painted = true;
            frame.waitMs = TicksToMs(lastRead - request);
            frame.uncompressMs = TicksToMs(uncompress->end - uncompress->begin);
            frame.rebuildMs = TicksToMs(paint->begin - uncompress->end);
            frame.paintMs = TicksToMs(paint->end - paint->begin);
            // With a caller from 0 ms, a request at 2, the last read at 30, uncompress from 31 to
            // 35 and paint from 36 to 40, wait is 28, rebuild 1 and total 40; without a caller the
            // total is 38.
            frame.totalMs = TicksToMs(paint->end - (caller != nullptr ? caller->begin : request));
        }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace bench
