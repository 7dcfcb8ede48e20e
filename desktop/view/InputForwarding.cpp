// Left-button and keyboard actions in the view become input records on the device: each one
// goes out as its own CMD_INPUT command, and a frame is fetched at once so its effect shows.
#include <cstdint>

#include "InputRecord.h"
#include "QuorvantView.h"

namespace {

// The handheld's hardware keys behind F11 and F12; every other key goes as it is.
WORD HandheldKey(WPARAM key)
{
    const WORD vk = static_cast<WORD>(key & 0xFFFF);
    if (vk == VK_F11)
        return VK_RWIN;
    if (vk == VK_F12)
        return VK_LWIN;
    return vk;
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

// The frame pixel under the pointer: the view draws the frame shifted by its scroll offset.
WireInputRecord ViewMouseRecord(const CQuorvantView& view, LPARAM lParam, DWORD flags)
{
    POINT offset = {};
    view.GetScrollOffset(offset);
    const POINT client = ClientPoint(lParam);
    return MouseRecord(client.x + offset.x, client.y + offset.y, view.FrameWidth(), view.FrameHeight(), flags);
}

} // namespace

bool CQuorvantView::SendInputRecord(const WireInputRecord& record)
{
    return SUCCEEDED(WriteInput(m_bConnected ? m_pStream : nullptr, record));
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
    ForwardRecord(ViewMouseRecord(*this, lParam, pressed ? MOUSE_PRESS : MOUSE_RELEASE));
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
    DWORD flags = MOUSE_DRAG;
    if (!m_bLButtonDown) {
        m_bLButtonDown = true;
        flags = MOUSE_DRAG_PRESS;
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
    const DWORD sequence[] = {MOUSE_PRESS, MOUSE_RELEASE, MOUSE_PRESS, MOUSE_RELEASE};
    for (DWORD flags : sequence) {
        if (!SendInputRecord(ViewMouseRecord(*this, lParam, flags)))
            return 0;
    }
    FetchFrame();
    return 0;
}

LRESULT CQuorvantView::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_bConnected)
        ForwardRecord(KeyRecord(HandheldKey(wParam), false));
    return 0;
}

LRESULT CQuorvantView::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_bConnected)
        ForwardRecord(KeyRecord(HandheldKey(wParam), true));
    return 0;
}
