// A background thread that runs until it is told to stop: its owner starts it, it waits on
// the stop event between its steps, and the owner's end stops it, waits for it to end and
// closes both handles, so that nothing it uses goes away under it.
#pragma once

#include <windows.h>

class CWorkerThread {
public:
    CWorkerThread() : m_hStop(NULL), m_hThread(NULL) {}
    ~CWorkerThread() { Stop(); }

    // Makes the stop event and runs routine(context) on a new thread; false when either
    // cannot be made, or when a thread is already running.
    bool Start(LPTHREAD_START_ROUTINE routine, void* context)
    {
        if (m_hThread != NULL)
            return false;
        if (m_hStop == NULL)
            m_hStop = ::CreateEventW(NULL, TRUE, FALSE, NULL);
        if (m_hStop == NULL)
            return false;
        m_hThread = ::CreateThread(NULL, 0, routine, context, 0, NULL);
        return m_hThread != NULL;
    }

    // Manual reset, signalled by Stop; for a thread that waits on other events as well.
    HANDLE StopEvent() const { return m_hStop; }

    // Waits up to timeoutMs for the stop; true when the thread is to end.
    bool WaitForStop(DWORD timeoutMs) const { return ::WaitForSingleObject(m_hStop, timeoutMs) != WAIT_TIMEOUT; }

    // Tells the thread to end, waits until it has, and closes the handles. Called by the
    // destructor; an owner calls it earlier when the thread uses members that go first.
    void Stop()
    {
        if (m_hThread != NULL) {
            ::SetEvent(m_hStop);
            ::WaitForSingleObject(m_hThread, INFINITE);
            ::CloseHandle(m_hThread);
            m_hThread = NULL;
        }
        if (m_hStop != NULL) {
            ::CloseHandle(m_hStop);
            m_hStop = NULL;
        }
    }

private:
    CWorkerThread(const CWorkerThread&);
    CWorkerThread& operator=(const CWorkerThread&);

    HANDLE m_hStop;
    HANDLE m_hThread;
};
