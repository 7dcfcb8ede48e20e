// One connection of the device library: reads command words from the device end of the remote
// stream and answers them, until the desktop closes the connection or the stream ends.
#pragma once

#include <windows.h>

#include "DevicePlatform.h"
#include "GrowBuffer.h"
#include "Protocol.h"
#include "rapi.h"

class CScreenServer {
public:
    // Takes no reference: the caller keeps the stream alive and releases it afterwards. Every
    // system call of the connection goes through os, which must outlive the server.
    CScreenServer(IRAPIStream* pStream, const DevicePlatform& os);
    ~CScreenServer();

    // Serves command words until CMD_CLOSE or a failed or short read; returns that read's result.
    HRESULT CommandLoop();

    // Answers one CMD_SCREEN with a frame reply: the header as three 4-byte writes whose
    // results are not looked at, then one write of cbCompressed bytes. Returns that write's
    // result when a frame was encoded, also after a compression failure (cbCompressed 0, an
    // empty write); E_OUTOFMEMORY when a buffer cannot grow; S_OK when no frame can be made
    // (no screen context, no capture bitmap, a failed copy). In the last two cases the reply
    // is a header with cbCompressed 0 and no bytes behind it, so both ends stay in step.
    HRESULT SendScreen();

    // Reads the 28-byte input record behind one CMD_INPUT in one read and plays it into the
    // input queue as received. Returns the read's result when it fails; E_FAIL when the stream
    // ended before the whole record, which is then dropped unplayed; otherwise S_OK, also when
    // the system inserted no event (a refused record is dropped silently).
    HRESULT InjectInput();

    // What the connection holds between requests: the capture bitmap (NULL before the first
    // request, or when it could not be made at the current size), the laid-out payload and
    // the compressed reply.
    HBITMAP CaptureBitmap() const { return m_dib.Bitmap(); }
    const CGrowBuffer& FrameBuffer() const { return m_frameBuf; }
    const CGrowBuffer& CompressedBuffer() const { return m_compBuf; }

private:
    IRAPIStream* m_pStream;
    const DevicePlatform& m_os;
    int m_nScreenWidth;
    int m_nScreenHeight;
    CDeviceDIBSection m_dib;
    // Blocks come through the platform table; declared after the bitmap, so they go first.
    CGrowBuffer m_frameBuf;
    CGrowBuffer m_compBuf;

    CScreenServer(const CScreenServer&);
    CScreenServer& operator=(const CScreenServer&);

    // Steps of SendScreen that hold the device contexts. Sets replied when a frame reply was
    // written; otherwise no frame could be made.
    HRESULT CaptureAndReply(int width, int height, bool& replied);

    // The reply when no frame could be made: a header that says no compressed bytes follow,
    // so that the desktop reads a whole reply and both ends stay in step.
    void SendEmptyReply();
    void WriteReplyHeader(const FrameReplyHeader& reply);
    void WriteWord(DWORD value);
};

// One whole invocation of the export: serves the stream until it ends, says that no output
// block is returned, frees the input block with the table's localFree and releases the stream.
// Returns S_OK.
HRESULT ServeConnection(BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream* pStream,
                        const DevicePlatform& os);
