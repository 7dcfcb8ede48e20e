// Answering CMD_SCREEN: the whole screen copied into the 16-bit capture bitmap, laid out as a
// frame payload, compressed with zlib and written as one frame reply.
#include "FrameCodec.h"
#include "ScreenServer.h"

namespace {

// The table's compress, called the way CompressPayload calls its function: with the table as
// the context it was given.
int CompressThroughTable(const void* context, unsigned char* dest, unsigned long* destLen,
                         const unsigned char* source, unsigned long sourceLen)
{
    const DevicePlatform* os = static_cast<const DevicePlatform*>(context);
    return os->compress(os, dest, destLen, source, sourceLen);
}

} // namespace

HRESULT CScreenServer::SendScreen()
{
    const int width = m_os.getSystemMetrics(&m_os, SM_CXSCREEN);
    const int height = m_os.getSystemMetrics(&m_os, SM_CYSCREEN);

    // The size is remembered even when the creation fails, so a failed size is retried only
    // after the screen size changes.
    if (width != m_nScreenWidth || height != m_nScreenHeight) {
        m_dib.Create(width, height, 16);
        m_nScreenWidth = width;
        m_nScreenHeight = height;
    }

    bool replied = false;
    const HRESULT hr = CaptureAndReply(width, height, replied);
    if (!replied)
        SendEmptyReply();
    return hr;
}

HRESULT CScreenServer::CaptureAndReply(int width, int height, bool& replied)
{
    const CDeviceCalls calls(m_os);
    CDeviceWindowDC screen(NULL, calls);
    if (screen.Get() == NULL)
        return S_OK;
    CDeviceMemoryDC memory(screen.Get(), calls);
    if (m_dib.Bitmap() == NULL || memory.Get() == NULL)
        return S_OK;

    CDeviceSelection selection(memory.Get(), m_dib.Bitmap(), calls);
    if (!selection.Selected() || !m_os.bitBlt(&m_os, memory.Get(), 0, 0, width, height, screen.Get(), 0, 0, SRCCOPY))
        return S_OK;

    const DWORD imageSize = m_dib.Info().bmiHeader.biSizeImage;
    const DWORD cbPayload = PayloadBytesOfSection(m_dib.Info().bmiHeader);
    const DWORD cbCompNeed = CompressRoomBytes(cbPayload);
    // The screen is not held any longer than the copy.
    screen.Release();
    m_os.gdiFlush(&m_os); // the blit may still be queued; the pixels are read below

    if (!m_frameBuf.Reserve(cbPayload) || !m_compBuf.Reserve(cbCompNeed))
        return E_OUTOFMEMORY;

    LayOutPayload(m_frameBuf.Data(), &m_dib.Info(), m_dib.Bits(), imageSize);
    // All the room is offered, even when the buffer is larger than this frame needs.
    const DWORD cbCompressed = CompressPayload(CompressThroughTable, &m_os, m_compBuf.Data(), m_compBuf.Capacity(),
                                               m_frameBuf.Data(), cbPayload);

    WriteReplyHeader(MakeReplyHeader(cbCompressed, cbPayload));
    replied = true;
    ULONG done = 0;
    return m_pStream->Write(m_compBuf.Data(), cbCompressed, &done);
}

void CScreenServer::SendEmptyReply()
{
    const DWORD cbPayload = (m_dib.Bitmap() != NULL) ? PayloadBytesOfSection(m_dib.Info().bmiHeader) : 0;
    WriteReplyHeader(MakeReplyHeader(0, cbPayload));
}

// Three words, each its own write; their results are not looked at.
void CScreenServer::WriteReplyHeader(const FrameReplyHeader& reply)
{
    WriteWord(reply.dwTag);
    WriteWord(reply.cbCompressed);
    WriteWord(reply.cbPayload);
}

void CScreenServer::WriteWord(DWORD value)
{
    ULONG done = 0;
    m_pStream->Write(&value, sizeof(value), &done);
}
