// One frame request over the remote stream: CMD_SCREEN out, the reply header and the zlib
// block in, the decompressed payload into the view's bitmap, and the poll timer re-armed.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QuorvantView.h"

namespace {

HRESULT ReadWord(IRAPIStream* stream, DWORD& word)
{
    ULONG done = 0;
    return stream->Read(&word, sizeof(word), &done);
}

// Grow-only buffer: replaced by a block of exactly the needed size when it is too small.
bool Reserve(BYTE*& block, UINT& capacity, uint32_t needed)
{
    if (needed <= capacity)
        return true;
    std::free(block);
    block = static_cast<BYTE*>(std::malloc(needed));
    capacity = block ? needed : 0;
    return block != nullptr;
}

// Whether GDI makes a DIB section from a header of this form: a depth, plane count and
// compression of an uncompressed bitmap.
bool SectionFormatIsDrawable(const BITMAPINFOHEADER& header)
{
    const WORD bits = header.biBitCount;
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool compression = header.biCompression == BI_RGB ||
                             (header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32));
    return depth && compression && header.biPlanes == 1 && header.biWidth > 0;
}

// Whether a decompressed payload of this length holds the whole image its header describes,
// and that image fits the section the header describes. A frame that fails is dropped before
// anything of the shown frame is touched.
bool PayloadHoldsImage(const BYTE* payload, uLong length)
{
    if (length < FRAME_INFO_SIZE)
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, payload, sizeof(header));
    if (!SectionFormatIsDrawable(header))
        return false;
    const int64_t absHeight = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (absHeight > INT32_MAX)
        return false;
    const int64_t section = CDIBSection::ImageSize(header.biWidth, static_cast<int>(absHeight), header.biBitCount);
    const int64_t image = header.biSizeImage != 0
                              ? static_cast<int64_t>(header.biSizeImage)
                              : CDIBSection::ImageSize(header.biWidth, header.biHeight, header.biBitCount);
    return section > 0 && image > 0 && image <= section && image <= static_cast<int64_t>(length - FRAME_INFO_SIZE);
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
        if (!Reserve(m_pCompBuf, m_cbCompBuf, reply.cbCompressed) ||
            !Reserve(m_pFrameBuf, m_cbFrameBuf, reply.cbPayload))
            return E_OUTOFMEMORY;

        // Anything else drops this frame, keeps the shown one and polls on.
        if (reply.cbCompressed != 0) {
            ULONG received = 0;
            hr = m_pStream->Read(m_pCompBuf, reply.cbCompressed, &received);
            uLongf length = m_cbFrameBuf;
            if (SUCCEEDED(hr) && received == reply.cbCompressed &&
                uncompress(m_pFrameBuf, &length, m_pCompBuf, reply.cbCompressed) == Z_OK &&
                PayloadHoldsImage(m_pFrameBuf, length)) {
                BITMAPINFOHEADER header;
                std::memcpy(&header, m_pFrameBuf, sizeof(header));
                bool bErase = false;
                if (header.biWidth != m_nFrameWidth || header.biHeight != m_nFrameHeight) {
                    m_nFrameWidth = header.biWidth;
                    m_nFrameHeight = header.biHeight;
                    SetScrollSize(m_nFrameWidth, m_nFrameHeight, TRUE, true);
                    bErase = true;
                }
                m_dib.CreateFromInfo(reinterpret_cast<const BITMAPINFO*>(m_pFrameBuf), m_pFrameBuf + FRAME_INFO_SIZE,
                                     length - FRAME_INFO_SIZE);
                InvalidateRect(nullptr, bErase);
                UpdateWindow();
            }
        }
    }

    SetTimer(IDT_POLL, m_nPollInterval, nullptr);
    return hr;
}

LRESULT CQuorvantView::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_bConnected)
        FetchFrame();
    return 0;
}
