/*
 * Subclasses the view's window and finds the probe again through a window property, since a window
 * procedure gets no object pointer. Each message goes to the original procedure first; paints and
 * left-button messages are counted after it returns, and paints are also logged if a log is set.
 */
#include "ViewProbe.h"

#include "Stopwatch.h"

namespace bench {

namespace {
const wchar_t kProbeProperty[] = L"QuorvantBenchProbe";
}

ViewProbe::ViewProbe(HWND view, EventLog* log) : m_view(view), m_original(nullptr), m_log(log)
{
    // Set before the procedure is swapped, because Procedure falls back to DefWindowProcW when the
    // property is missing.
    SetPropW(m_view, kProbeProperty, this);
    m_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ViewProbe::Procedure)));
}

ViewProbe::~ViewProbe()
{
    // The window may already be destroyed. Otherwise the original procedure goes back before the
    // property is removed, for the same reason.
    if (IsWindow(m_view)) {
        SetWindowLongPtrW(m_view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
        RemovePropW(m_view, kProbeProperty);
    }
}

unsigned ViewProbe::Handled(UINT message) const
{
    switch (message) {
    case WM_LBUTTONDOWN: return m_buttonDowns;
    case WM_LBUTTONUP: return m_buttonUps;
    case WM_PAINT: return m_paints;
    default: return 0;
    }
}

LRESULT CALLBACK ViewProbe::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<ViewProbe*>(GetPropW(hwnd, kProbeProperty));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const int64_t begin = Now();
    const LRESULT result = CallWindowProcW(self->m_original, hwnd, message, wParam, lParam);
    if (message == WM_PAINT) {
        ++self->m_paints;
        if (self->m_log != nullptr)
            self->m_log->Add(EventKind::Paint, begin, Now());
    } else if (message == WM_LBUTTONDOWN) {
        ++self->m_buttonDowns;
    } else if (message == WM_LBUTTONUP) {
        ++self->m_buttonUps;
    }
    return result;
}

} // namespace bench
