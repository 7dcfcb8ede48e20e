// Answering CMD_SCREEN: the whole screen copied into the 16-bit capture bitmap, laid out as a
// frame payload, compressed with zlib and written as one frame reply.
#include <zlib.h>

#include <string.h>

#include "DevicePlatform.h"
#include "Protocol.h"
#include "ScreenServer.h"

namespace {

// Grow-only buffer: a buffer that is too small is freed first and replaced by one of exactly
// the needed size. A failed allocation leaves a null buffer with capacity 0.
bool EnsureCapacity(BYTE*& buffer, DWORD& capacity, DWORD needed)
{
    if (capacity >= needed)
        return true;
    ActivePlatform().release(buffer);
    buffer = static_cast<BYTE*>(ActivePlatform().allocate(needed));
    capacity = (buffer != NULL) ? needed : 0;
    return buffer != NULL;
}

} // namespace

HRESULT CScreenServer::SendScreen()
{
    const DevicePlatform& os = ActivePlatform();
    const int width = os.getSystemMetrics(SM_CXSCREEN);
    const int height = os.getSystemMetrics(SM_CYSCREEN);

    // The size is remembered even when the creation fails, so a failed size is retried only
    // after the screen size changes.
    if (width != m_nScreenWidth || height != m_nScreenHeight) {
        m_dib.Clear();
        os.createCaptureBitmap(m_dib, width, height);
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
    const DevicePlatform& os = ActivePlatform();

    CDeviceWindowDC screen(NULL);
    if (screen.Get() == NULL)
        return S_OK;
    CDeviceMemoryDC memory(screen.Get());
    if (m_dib.m_hBitmap == NULL || memory.Get() == NULL)
        return S_OK;

    CDeviceSelection selection(memory.Get(), m_dib.m_hBitmap);
    if (!selection.Selected() || !os.bitBlt(memory.Get(), 0, 0, width, height, screen.Get(), 0, 0, SRCCOPY))
        return S_OK;

    const DWORD imageSize = m_dib.m_bmi.bmiHeader.biSizeImage;
    const DWORD cbPayload = FRAME_INFO_SIZE + imageSize;
    const DWORD cbCompNeed = cbPayload + cbPayload / 2;
    // The screen is not held any longer than the copy.
    screen.Release();
#ifndef _WIN32_WCE
    GdiFlush(); // the blit may still be queued; the pixels are read below
#endif

    if (!EnsureCapacity(m_pFrameBuf, m_cbFrameBuf, cbPayload) ||
        !EnsureCapacity(m_pCompBuf, m_cbCompBuf, cbCompNeed))
        return E_OUTOFMEMORY;

    memcpy(m_pFrameBuf, &m_dib.m_bmi, FRAME_INFO_SIZE);
    memcpy(m_pFrameBuf + FRAME_INFO_SIZE, m_dib.m_pBits, imageSize);

    unsigned long produced = m_cbCompBuf;
    const DWORD cbCompressed =
        (os.compress(m_pCompBuf, &produced, m_pFrameBuf, cbPayload) == Z_OK) ? static_cast<DWORD>(produced) : 0;

    WriteWord(CMD_SCREEN);
    WriteWord(cbCompressed);
    WriteWord(cbPayload);
    replied = true;
    ULONG done = 0;
    return m_pStream->Write(m_pCompBuf, cbCompressed, &done);
}

void CScreenServer::SendEmptyReply()
{
    const DWORD cbPayload = (m_dib.m_hBitmap != NULL) ? FRAME_INFO_SIZE + m_dib.m_bmi.bmiHeader.biSizeImage : 0;
    WriteWord(CMD_SCREEN);
    WriteWord(0);
    WriteWord(cbPayload);
}

void CScreenServer::WriteWord(DWORD value)
{
    ULONG done = 0;
    m_pStream->Write(&value, sizeof(value), &done);
}
