// Left-button and keyboard actions in the view become input records on the device: each one
// goes out as its own CMD_INPUT command, and a frame is fetched at once so its effect shows.
#include <cstdint>
#include <cstring>

#include "CommandWord.h"
#include "InputForwarding.h"
#include "QuorvantView.h"

namespace {

constexpr uint32_t FLAGS_PRESS = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_LEFTDOWN;                        // 0x8002
constexpr uint32_t FLAGS_RELEASE = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_LEFTUP;                        // 0x8004
constexpr uint32_t FLAGS_DRAG = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_MOVE;                             // 0x8001
constexpr uint32_t FLAGS_DRAG_PRESS = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_MOVE | WIRE_MOUSE_LEFTDOWN; // 0x8003

// The handheld's hardware keys behind F11 and F12; every other key goes as it is.
WireInputRecord KeyRecord(WPARAM key, bool up)
{
    uint16_t vk = static_cast<uint16_t>(key & 0xFFFF);
    if (vk == VK_F11)
        vk = VK_RWIN;
    else if (vk == VK_F12)
        vk = VK_LWIN;
    WireInputRecord record;
    std::memset(&record, 0, sizeof(record));
    record.type = WIRE_INPUT_KEYBOARD;
    record.ki.wVk = vk;
    record.ki.dwFlags = up ? static_cast<uint32_t>(WIRE_KEY_UP) : 0u;
    return record;
}

// Client positions come signed: a drag may leave the view to the left or above.
POINT ClientPoint(LPARAM lParam)
{
    const POINT p = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    return p;
}

// Mouse records need a device screen size to scale against. Before the first frame there is
// none, and such an event is dropped without touching the button state.
bool HasFrameSize(const CQuorvantView& view)
{
    return view.FrameWidth() > 0 && view.FrameHeight() > 0;
}

WireInputRecord ViewMouseRecord(const CQuorvantView& view, LPARAM lParam, uint32_t flags)
{
    POINT offset = {};
    view.GetScrollOffset(offset);
    return MouseRecordAt(ClientPoint(lParam), offset, view.FrameWidth(), view.FrameHeight(), flags);
}

} // namespace

WireInputRecord MouseRecordAt(POINT client, POINT scrollOffset, int frameWidth, int frameHeight, uint32_t flags)
{
    WireInputRecord record;
    std::memset(&record, 0, sizeof(record));
    record.type = WIRE_INPUT_MOUSE;
    record.mi.dx = NormaliseCoordinate(client.x + scrollOffset.x, frameWidth);
    record.mi.dy = NormaliseCoordinate(client.y + scrollOffset.y, frameHeight);
    record.mi.dwFlags = flags;
    return record;
}

HRESULT CQuorvantView::WriteExact(const void* pData, ULONG cb)
{
    if (!m_bConnected)
        return E_FAIL;
    ULONG written = 0;
    const HRESULT hr = m_pStream->Write(pData, cb, &written);
    if (written != cb)
        return E_FAIL;
    return hr;
}

bool CQuorvantView::SendInputRecord(const WireInputRecord& record)
{
    if (!m_bConnected)
        return false; // no stream to write on
    if (FAILED(WriteCommand(m_pStream, CMD_INPUT)))
        return false;
    return SUCCEEDED(WriteExact(&record, INPUT_RECORD_SIZE));
}

void CQuorvantView::ForwardRecord(const WireInputRecord& record)
{
    if (SendInputRecord(record))
        FetchFrame();
}

void CQuorvantView::ForwardButton(LPARAM lParam, bool pressed)
{
    if (!m_bConnected || !HasFrameSize(*this))
        return;
    m_bLButtonDown = pressed;
    ForwardRecord(ViewMouseRecord(*this, lParam, pressed ? FLAGS_PRESS : FLAGS_RELEASE));
}

LRESULT CQuorvantView::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    ForwardButton(lParam, true);
    return 0;
}

LRESULT CQuorvantView::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    ForwardButton(lParam, false);
    return 0;
}

// The view does not capture the mouse: a drag that began outside presses the button on the
// device with its first move inside.
LRESULT CQuorvantView::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (!m_bConnected || (wParam & MK_LBUTTON) == 0 || !HasFrameSize(*this))
        return 0;
    uint32_t flags = FLAGS_DRAG;
    if (!m_bLButtonDown) {
        m_bLButtonDown = true;
        flags = FLAGS_DRAG_PRESS;
    }
    ForwardRecord(ViewMouseRecord(*this, lParam, flags));
    return 0;
}

// The second press of a double click arrives as this message: it becomes two whole clicks at
// one point, and one fetch once all four records are out.
LRESULT CQuorvantView::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (!m_bConnected || !HasFrameSize(*this))
        return 0;
    const uint32_t sequence[] = {FLAGS_PRESS, FLAGS_RELEASE, FLAGS_PRESS, FLAGS_RELEASE};
    for (uint32_t flags : sequence) {
        if (!SendInputRecord(ViewMouseRecord(*this, lParam, flags)))
            return 0;
    }
    FetchFrame();
    return 0;
}

LRESULT CQuorvantView::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_bConnected)
        ForwardRecord(KeyRecord(wParam, false));
    return 0;
}

LRESULT CQuorvantView::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_bConnected)
        ForwardRecord(KeyRecord(wParam, true));
    return 0;
}
