// The device end of the remote stream as the capture path uses it: Read, Write, Release.
#pragma once

#include <windows.h>

struct IRAPIStream {
    virtual HRESULT Read(void* buffer, ULONG cb, ULONG* done) = 0;
    virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* done) = 0;
    virtual ULONG Release() = 0;

protected:
    ~IRAPIStream() {}
};
