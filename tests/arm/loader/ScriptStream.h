// The device end of the remote stream, as the ARM DLL calls it: an object whose first word
// points at IRAPIStream's table of functions (IUnknown, ISequentialStream, IStream, then the
// two stream-mode additions, in that order). Both compilers lay a class of virtual functions
// out so on 32-bit ARM, and the DLL passes the object as the first argument. Reads come from a
// script; a read past its end comes back short, as when the desktop has gone.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

class ScriptStream {
public:
    std::vector<uint8_t> script;
    size_t readPos = 0;
    unsigned readCalls = 0;
    std::vector<uint8_t> written;
    long references = 1;
    int unexpectedCalls = 0;              // stream functions the DLL has no business calling
    std::function<void(unsigned)> onRead; // before each read, with its index

    void PushWord(uint32_t word)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&word);
        script.insert(script.end(), b, b + 4);
    }
    void PushBytes(const std::vector<uint8_t>& bytes) { script.insert(script.end(), bytes.begin(), bytes.end()); }

    virtual int32_t QueryInterface(const void*, void** out)
    {
        ++unexpectedCalls;
        if (out != nullptr)
            *out = nullptr;
        return kNoInterface;
    }
    virtual uint32_t AddRef() { return static_cast<uint32_t>(++references); }
    virtual uint32_t Release() { return static_cast<uint32_t>(--references); }
    virtual int32_t Read(void* buffer, uint32_t cb, uint32_t* done)
    {
        if (onRead)
            onRead(readCalls);
        ++readCalls;
        const size_t n = cb < script.size() - readPos ? cb : script.size() - readPos;
        std::memcpy(buffer, script.data() + readPos, n);
        readPos += n;
        if (done != nullptr)
            *done = static_cast<uint32_t>(n);
        return 0;
    }
    virtual int32_t Write(const void* buffer, uint32_t cb, uint32_t* done)
    {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), b, b + cb);
        if (done != nullptr)
            *done = cb;
        return 0;
    }
    // IStream's positioning, sizing, copying and locking, and the stream-mode additions: never
    // called by the device library.
    virtual int32_t Seek() { return Unexpected(); }
    virtual int32_t SetSize() { return Unexpected(); }
    virtual int32_t CopyTo() { return Unexpected(); }
    virtual int32_t Commit() { return Unexpected(); }
    virtual int32_t Revert() { return Unexpected(); }
    virtual int32_t LockRegion() { return Unexpected(); }
    virtual int32_t UnlockRegion() { return Unexpected(); }
    virtual int32_t Stat() { return Unexpected(); }
    virtual int32_t Clone() { return Unexpected(); }
    virtual int32_t SetRapiStat() { return Unexpected(); }
    virtual int32_t GetRapiStat() { return Unexpected(); }

private:
    static const int32_t kNoInterface = static_cast<int32_t>(0x80004002);
    static const int32_t kNotImplemented = static_cast<int32_t>(0x80004001);
    int32_t Unexpected()
    {
        ++unexpectedCalls;
        return kNotImplemented;
    }
};
