// A critical section and its scope lock: the lock every shipped binary uses (Windows XP has no
// slim reader/writer locks, and the win32 thread model has no std::mutex).
#pragma once

#include <windows.h>

class CCriticalSection {
public:
    CCriticalSection() { ::InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { ::DeleteCriticalSection(&m_section); }

    void Enter() { ::EnterCriticalSection(&m_section); }
    void Leave() { ::LeaveCriticalSection(&m_section); }

private:
    CCriticalSection(const CCriticalSection&);
    CCriticalSection& operator=(const CCriticalSection&);

    CRITICAL_SECTION m_section;
};

// Holds a critical section from construction to destruction.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CCriticalSectionLock() { m_section.Leave(); }

private:
    CCriticalSectionLock(const CCriticalSectionLock&);
    CCriticalSectionLock& operator=(const CCriticalSectionLock&);

    CCriticalSection& m_section;
};
