// A view window under test, hosted in a top-level window of its own, wired to an in-memory
// stream that answers every frame request; plus the frame replies and a reader that splits
// what the view wrote into commands and input records.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "FramePayload.h"
#include "Protocol.h"
#include "QuorvantView.h"
#include "ScriptedStream.h"

// A distinct 16-bit colour for every pixel of a small frame: red from x, green from y, blue
// from both, so that any shift or cut of the picture shows.
inline uint16_t PatternPixel(int x, int y)
{
    const int r = x % 32, g = y % 32, b = (x / 32 + 3 * (y / 32)) % 32;
    return static_cast<uint16_t>((r << 10) | (g << 5) | b);
}

inline std::vector<uint8_t> FramePayloadBytes(int width, int height, const PixelFn& pixel)
{
    return BuildFramePayload(width, height, pixel);
}

inline void AppendWord(std::vector<uint8_t>& out, uint32_t w)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
    out.insert(out.end(), p, p + 4);
}

// Header and zlib block of one frame reply.
inline std::vector<uint8_t> FrameReply(int width, int height, const PixelFn& pixel = PatternPixel)
{
    const std::vector<uint8_t> payload = FramePayloadBytes(width, height, pixel);
    uLongf cb = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> compressed(cb);
    compress(compressed.data(), &cb, payload.data(), static_cast<uLong>(payload.size()));
    compressed.resize(cb);
    std::vector<uint8_t> reply;
    AppendWord(reply, CMD_SCREEN);
    AppendWord(reply, static_cast<uint32_t>(compressed.size()));
    AppendWord(reply, static_cast<uint32_t>(payload.size()));
    reply.insert(reply.end(), compressed.begin(), compressed.end());
    return reply;
}

// The reply a device sends when it could not compress: the header alone; the frame stays.
inline std::vector<uint8_t> NoFrameReply()
{
    std::vector<uint8_t> reply;
    AppendWord(reply, CMD_SCREEN);
    AppendWord(reply, 0);
    AppendWord(reply, FRAME_INFO_SIZE);
    return reply;
}

// Answers each CMD_SCREEN that went out whole with the next queued reply, or with a
// no-frame reply when none is queued, so every fetch completes.
class AnsweringStream : public ScriptedStream {
public:
    std::deque<std::vector<uint8_t>> replies;

    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override
    {
        ULONG n = 0;
        const HRESULT hr = ScriptedStream::Write(buffer, cb, &n);
        if (done)
            *done = n;
        uint32_t word = 0;
        if (SUCCEEDED(hr) && cb == 4 && n == 4 && (std::memcpy(&word, buffer, 4), word == CMD_SCREEN)) {
            std::vector<uint8_t> reply = NoFrameReply();
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
            Push(reply.data(), reply.size());
        }
        return hr;
    }
};

// What the view wrote, one entry per command: a frame request, a close, or an input
// record with its 28 bytes. A write that fits none of these is kept as Other.
struct SentCommand {
    enum Kind { Screen, Input, Close, Other } kind;
    std::vector<uint8_t> record;
};

inline std::vector<SentCommand> SentCommands(const ScriptedStream& stream)
{
    std::vector<SentCommand> out;
    const auto& w = stream.writes;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t word = 0xFFFFFFFF;
        if (w[i].size() == 4)
            std::memcpy(&word, w[i].data(), 4);
        if (word == CMD_SCREEN) {
            out.push_back({SentCommand::Screen, {}});
        } else if (word == CMD_CLOSE) {
            out.push_back({SentCommand::Close, {}});
        } else if (word == CMD_INPUT && i + 1 < w.size() && w[i + 1].size() == INPUT_RECORD_SIZE) {
            out.push_back({SentCommand::Input, w[i + 1]});
            ++i;
        } else {
            out.push_back({SentCommand::Other, w[i]});
        }
    }
    return out;
}

inline size_t CountOf(const std::vector<SentCommand>& commands, SentCommand::Kind kind)
{
    size_t n = 0;
    for (const auto& c : commands)
        n += c.kind == kind ? 1 : 0;
    return n;
}

// The 28 bytes of a record, spelled out field by field as little-endian words.
inline std::vector<uint8_t> MouseBytes(int32_t dx, int32_t dy, uint32_t flags)
{
    std::vector<uint8_t> b;
    for (uint32_t w : {0u, static_cast<uint32_t>(dx), static_cast<uint32_t>(dy), 0u, flags, 0u, 0u})
        AppendWord(b, w);
    return b;
}

inline std::vector<uint8_t> KeyBytes(uint16_t vk, uint32_t flags)
{
    std::vector<uint8_t> b;
    AppendWord(b, 1);
    AppendWord(b, vk); // wVk, then wScan 0
    AppendWord(b, flags);
    for (int i = 0; i < 4; ++i)
        AppendWord(b, 0);
    return b;
}

// A view of the given client size inside a visible top-level host window.
class HostedView {
public:
    HostedView(int clientWidth = 240, int clientHeight = 320)
    {
        m_host = CreateWindowExW(0, L"STATIC", L"view host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                 clientWidth + 100, clientHeight + 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
        RECT r = {0, 0, clientWidth, clientHeight};
        view.Create(m_host, r);
        view.SetPollInterval(60000); // no poll ticks during a test unless it asks for them
    }
    ~HostedView()
    {
        Detach();
        if (m_host != nullptr)
            DestroyWindow(m_host);
    }
    HostedView(const HostedView&) = delete;
    HostedView& operator=(const HostedView&) = delete;

    HWND host() const { return m_host; }

    // As a successful Connect leaves the view, on this stream.
    void Attach(ScriptedStream& stream) { view.AttachStream(&stream); }
    // Lets go of the stream without writing on it or releasing it.
    void Detach() { view.DetachStream(); }

    // Fetches one frame of this size over the attached stream and forgets what that wrote.
    void ShowFrame(AnsweringStream& stream, int width, int height, const PixelFn& pixel = PatternPixel)
    {
        stream.replies.push_back(FrameReply(width, height, pixel));
        view.FetchFrame();
        stream.writes.clear();
        stream.written.clear();
    }

    LRESULT Send(UINT msg, WPARAM wParam, int x, int y)
    {
        return SendMessageW(view.m_hWnd, msg, wParam, MAKELPARAM(x, y));
    }

    CQuorvantView view;

private:
    HWND m_host = nullptr;
};
