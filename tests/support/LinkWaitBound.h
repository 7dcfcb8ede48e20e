// An upper bound on one call's wait for the fake's link event. A wait that never ends would
// hang the test program until the runner kills it, with no word of what hung: a watching
// thread raises the event once the call is still inside its wait well past LINK_WAIT_MS, so
// that the call comes back and the test can fail saying so.
#pragma once

#include <windows.h>

#include "Connection.h"
#include "FakeRapi.h"
#include "WorkerThread.h"

class LinkWaitBound {
public:
    // Ten seconds beyond the wait: room for a machine several times oversubscribed.
    static const DWORD kRoomMs = 10000;

    // Armed for one call, made right after this and ended before the fake's next init.
    explicit LinkWaitBound(FakeRapi& fake) : m_fake(fake), m_handedOutBefore(fake.linksHandedOut)
    {
        m_watch.Start(Watch, this);
    }
    ~LinkWaitBound() { m_watch.Stop(); }

    // How long after the link event was handed out the call was let go; 0 when it came back
    // by itself. Read once the call has returned.
    DWORD RaisedAfterMs()
    {
        m_watch.Stop();
        return m_raisedAfterMs;
    }

private:
    LinkWaitBound(const LinkWaitBound&) = delete;
    LinkWaitBound& operator=(const LinkWaitBound&) = delete;

    static DWORD WINAPI Watch(void* context)
    {
        LinkWaitBound& self = *static_cast<LinkWaitBound*>(context);
        // Counted from the moment the event was handed out, at or before the wait began.
        while (!self.m_watch.WaitForStop(50)) {
            if (self.m_fake.linksHandedOut == self.m_handedOutBefore)
                continue;
            const DWORD since = GetTickCount() - self.m_fake.linkHandedOutAt;
            if (since > LINK_WAIT_MS + kRoomMs) {
                self.m_raisedAfterMs = since;
                SetEvent(self.m_fake.linkEvent);
                return 0;
            }
        }
        return 0;
    }

    FakeRapi& m_fake;
    const int m_handedOutBefore;
    DWORD m_raisedAfterMs = 0;
    CWorkerThread m_watch;
};
