// Opening and closing the one connection to the handheld: RAPI is started, the device library
// is invoked in stream mode, and the poll timer starts; closing tells the device on the stream.
#include <cstdint>

#include "QuorvantView.h"

namespace {

constexpr DWORD LINK_WAIT_MS = 5000;

} // namespace

bool CQuorvantView::Connect()
{
    if (m_bConnected)
        return false;
    m_bLButtonDown = false;

    RAPIINIT init = {};
    init.cbSize = sizeof(RAPIINIT);
    init.heRapiInit = nullptr;
    init.hrRapiInit = 0;
    if (FAILED(m_rapi.CeRapiInitEx(&init))) {
        MessageBox(L"Failed to initialize RAPI.", L"Error", MB_OK);
        return false;
    }

    // RAPI is left started when the link does not come up; the next Connect starts it again.
    if (::WaitForSingleObject(init.heRapiInit, LINK_WAIT_MS) != WAIT_OBJECT_0)
        return false;

    DWORD cbOut = 0;
    BYTE* pOut = nullptr;
    IRAPIStream* stream = nullptr;
    // Whatever a failed invocation left in stream is not a stream of ours; a successful one
    // that gave none opened nothing either.
    if (FAILED(m_rapi.CeRapiInvoke(L"Pellisard.dll", L"Orvenlink", 0, nullptr, &cbOut, &pOut, &stream, 0)) ||
        !AttachStream(stream)) {
        MessageBox(L"RAPI invoke failed.", L"Error", MB_OK);
        return false;
    }

    SetTimer(IDT_POLL, m_nPollInterval, nullptr);
    return true;
}

void CQuorvantView::Disconnect()
{
    if (!m_bConnected)
        return;
    // The device leaves its command loop on this word; a failed write changes nothing here.
    const uint32_t command = CMD_CLOSE;
    ULONG written = 0;
    m_pStream->Write(&command, sizeof(command), &written);
    DetachStream()->Release();
    m_rapi.CeRapiUninit();
}

bool CQuorvantView::AttachStream(IRAPIStream* pStream)
{
    if (m_bConnected || pStream == nullptr)
        return false;
    m_pStream = pStream;
    m_bConnected = true;
    return true;
}

IRAPIStream* CQuorvantView::DetachStream()
{
    IRAPIStream* const stream = m_bConnected ? m_pStream : nullptr;
    m_pStream = nullptr;
    m_bConnected = false;
    return stream;
}
