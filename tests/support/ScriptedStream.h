// An in-memory IRAPIStream for tests: reads come from a script of bytes, writes are recorded,
// and any call can be made to fail or to come back short. Counts its references and is never
// deleted by the last Release.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "RapiStreamBase.h"

class ScriptedStream : public CRapiStreamBase {
public:
    // What one Read or Write call does instead of its normal effect.
    struct Fault {
        HRESULT hr = S_OK; // a negative value makes the call fail
        long shortBy = -1; // >= 0: transfer only this many bytes fewer than asked
    };

    std::vector<uint8_t> input; // bytes that reads deliver, in order
    size_t readPos = 0;
    std::vector<uint8_t> written;             // everything writes accepted
    std::vector<std::vector<uint8_t>> writes; // the same, one entry per Write call
    std::vector<ULONG> readSizes;             // byte count asked by each Read call
    // Faults keyed by the index of the call (0-based, counted separately for reads and writes).
    std::vector<std::pair<size_t, Fault>> readFaults, writeFaults;
    size_t readCalls = 0, writeCalls = 0;
    std::function<void(size_t readIndex)> onRead; // runs before each Read, e.g. to append input

    void Push(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        input.insert(input.end(), p, p + n);
    }
    void PushWord(uint32_t w) { Push(&w, 4); }
    size_t Remaining() const { return input.size() - readPos; }
    // The word written at that offset; 0xFFFFFFFF (no command) when the bytes end before it.
    uint32_t WrittenWord(size_t byteOffset) const
    {
        uint32_t w = 0xFFFFFFFF;
        if (byteOffset <= written.size() && written.size() - byteOffset >= 4)
            std::memcpy(&w, written.data() + byteOffset, 4);
        return w;
    }

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG cb, ULONG* done) override
    {
        const size_t index = readCalls++;
        readSizes.push_back(cb);
        if (onRead)
            onRead(index);
        if (done)
            *done = 0;
        ULONG n = cb;
        const HRESULT hr = ApplyFaults(readFaults, index, n);
        if (FAILED(hr))
            return hr;
        if (n > Remaining())
            n = static_cast<ULONG>(Remaining());
        std::memcpy(buffer, input.data() + readPos, n);
        readPos += n;
        if (done)
            *done = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override
    {
        const size_t index = writeCalls++;
        if (done)
            *done = 0;
        ULONG n = cb;
        const HRESULT hr = ApplyFaults(writeFaults, index, n);
        if (FAILED(hr))
            return hr;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), p, p + n);
        writes.emplace_back(p, p + n);
        if (done)
            *done = n;
        return S_OK;
    }

protected:
    // The faults for call number index: the failure of the first that fails, or S_OK with n
    // cut short by any that shorten it.
    static HRESULT ApplyFaults(const std::vector<std::pair<size_t, Fault>>& faults, size_t index, ULONG& n)
    {
        const ULONG cb = n;
        for (const auto& f : faults) {
            if (f.first != index)
                continue;
            if (f.second.hr < 0)
                return f.second.hr;
            if (f.second.shortBy >= 0)
                n = cb > static_cast<ULONG>(f.second.shortBy) ? cb - f.second.shortBy : 0;
        }
        return S_OK;
    }

    // Lives on the stack or in a test's own pointer; References() shows what is left.
    void LastReleased() override {}
};
