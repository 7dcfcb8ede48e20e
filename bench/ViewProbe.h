// Watches the view from outside: the window procedure is subclassed so that every WM_PAINT
// the view handles, and every message handed to its handlers, is logged with its times.
#pragma once

#include <windows.h>

#include "EventLog.h"

namespace bench {

class ViewProbe {
public:
    ViewProbe(HWND view, EventLog* log);
    ~ViewProbe();
    ViewProbe(const ViewProbe&) = delete;
    ViewProbe& operator=(const ViewProbe&) = delete;

    void SetLog(EventLog* log) { m_log = log; }
    // How many messages of this kind the view's procedure has returned from.
    unsigned Handled(UINT message) const;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_view;
    WNDPROC m_original;
    EventLog* m_log;
    unsigned m_buttonDowns = 0;
    unsigned m_buttonUps = 0;
    unsigned m_paints = 0;
};

} // namespace bench
