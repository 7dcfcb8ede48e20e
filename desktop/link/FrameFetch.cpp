// One frame request over the remote stream: CMD_SCREEN out, the reply header and the zlib
// block in, the decompressed payload into the view's bitmap, and the poll timer re-armed.
#include <cstdint>

#include "FrameCodec.h"
#include "QuorvantView.h"

namespace {

HRESULT ReadWord(IRAPIStream* stream, DWORD& word)
{
    ULONG done = 0;
    return stream->Read(&word, sizeof(word), &done);
}

} // namespace

HRESULT CQuorvantView::FetchFrame()
{
    KillTimer(IDT_POLL);

    HRESULT hr = E_FAIL;
    if (m_bConnected) {
        const uint32_t command = CMD_SCREEN;
        ULONG written = 0;
        hr = m_pStream->Write(&command, sizeof(command), &written);
        if (SUCCEEDED(hr) && written != sizeof(command))
            hr = E_FAIL;
    }

    if (SUCCEEDED(hr)) {
        // An unreadable or foreign reply header, or no room for the frame, stops polling.
        FrameReplyHeader reply = {};
        hr = ReadWord(m_pStream, reply.dwTag);
        if (FAILED(hr))
            return hr;
        if (reply.dwTag != CMD_SCREEN)
            return E_FAIL;
        hr = ReadWord(m_pStream, reply.cbCompressed);
        if (FAILED(hr))
            return hr;
        hr = ReadWord(m_pStream, reply.cbPayload);
        if (FAILED(hr))
            return hr;
        // Sizes beyond the largest frame are refused before anything is allocated, as a reply
        // there is no room for.
        if (!ReplySizesFit(reply) || !m_compBuf.Reserve(reply.cbCompressed) || !m_frameBuf.Reserve(reply.cbPayload))
            return E_OUTOFMEMORY;

        // Anything else drops this frame, keeps the shown one and polls on.
        if (reply.cbCompressed != 0) {
            ULONG received = 0;
            hr = m_pStream->Read(m_compBuf.Data(), reply.cbCompressed, &received);
            // The whole room is offered, not cbPayload: the decoded length is what is checked.
            DWORD length = 0;
            if (SUCCEEDED(hr) && received == reply.cbCompressed &&
                DecompressPayload(m_frameBuf.Data(), m_frameBuf.Capacity(), m_compBuf.Data(), reply.cbCompressed,
                                  length) &&
                PayloadImageBytes(m_frameBuf.Data(), length) != 0)
                ShowFrame(length);
        }
    }

    SetTimer(IDT_POLL, m_nPollInterval, nullptr);
    return hr;
}

// The new section is made before the shown one goes, so a frame that GDI cannot make leaves
// the shown frame, its size and the scroll state as they were.
void CQuorvantView::ShowFrame(DWORD length)
{
    CDIBSection next;
    const BYTE* payload = m_frameBuf.Data();
    if (!next.CreateFromInfo(reinterpret_cast<const BITMAPINFO*>(payload), payload + FRAME_INFO_SIZE,
                             length - FRAME_INFO_SIZE))
        return;
    m_dib.Swap(next);
    // A new size resets the scroll state, which also invalidates the view with erasing.
    if (m_dib.Width() != m_nFrameWidth || m_dib.Height() != m_nFrameHeight) {
        m_nFrameWidth = m_dib.Width();
        m_nFrameHeight = m_dib.Height();
        SetScrollSize(m_nFrameWidth, m_nFrameHeight, TRUE, true);
    }
    InvalidateRect(nullptr, FALSE);
    UpdateWindow();
}

LRESULT CQuorvantView::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_bConnected)
        FetchFrame();
    return 0;
}
