// The view reports a failed Connect in a message box, which would wait forever in a headless
// run. While one of these lives, a helper thread answers every dialog box of the given thread
// with OK and remembers that one was shown.
#pragma once

#include <windows.h>

#include "WorkerThread.h"

namespace bench {

class DialogDismisser {
public:
    explicit DialogDismisser(DWORD uiThread);
    DialogDismisser(const DialogDismisser&) = delete;
    DialogDismisser& operator=(const DialogDismisser&) = delete;

    bool Dismissed() const { return m_dismissed != 0; }

private:
    static DWORD WINAPI Watch(void* self);

    DWORD m_uiThread;
    volatile LONG m_dismissed = 0;
    CWorkerThread m_worker; // last, so that it ends first
};

} // namespace bench
