// A time-stamped log of what happens on the road of one frame, written from inside the real
// code through the stream decorator and the platform hooks. Storage is reserved up front so
// that logging makes no allocation while a frame is timed.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

enum class EventKind : uint8_t {
    Read,       // a stream Read returned; value = first word read (0 if fewer than 4 bytes)
    Write,      // a stream Write returned; value = first word written
    ScreenBlit, // the device's BitBlt from the screen
    Compress,   // zlib compress as the device calls it
    Inject,     // the device's SendInput of one record; value = 1 for a button press
    Uncompress, // zlib uncompress as the view calls it
    Paint,      // the view's WM_PAINT handling
    Fetch,      // one FetchFrame call
    Input,      // one input message sent to the view, up to its handler's return
};

struct Event {
    EventKind kind;
    uint32_t value;
    uint32_t bytes;
    int64_t begin;
    int64_t end;
};

class EventLog {
public:
    explicit EventLog(size_t capacity = 1 << 16) { m_events.reserve(capacity); }

    void Add(EventKind kind, int64_t begin, int64_t end, uint32_t value = 0, uint32_t bytes = 0)
    {
        if (m_enabled && m_events.size() < m_events.capacity())
            m_events.push_back(Event{kind, value, bytes, begin, end});
    }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void Clear() { m_events.clear(); }
    const std::vector<Event>& Events() const { return m_events; }

private:
    std::vector<Event> m_events;
    bool m_enabled = true;
};

} // namespace bench
