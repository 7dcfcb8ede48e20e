// The application module: the program's instance handle, its main thread, and the map from a
// thread to the message loop running on it, guarded by the module lock (the threads layer's
// critical section: the kit sits above platform/threads).
#pragma once

#include <windows.h>

#include <map>
#include <new>

#include "CriticalSection.h"
#include "MessageLoop.h"

class CAppModule {
public:
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    DWORD m_dwMainThreadID = 0;
    std::map<DWORD, CMessageLoop*>* m_pMsgLoopMap = nullptr;
    CCriticalSection m_csStaticDataInit; // the module lock

    CAppModule() = default;
    ~CAppModule() { Term(); }
    CAppModule(const CAppModule&) = delete;
    CAppModule& operator=(const CAppModule&) = delete;

    // The object table and the type library are not used by this kit and must be null.
    HRESULT Init(const void* /*pObjMap*/, HINSTANCE hInstance, const GUID* /*pLibID*/ = nullptr)
    {
        CCriticalSectionLock lock(m_csStaticDataInit);
        m_hInst = hInstance;
        m_hInstResource = hInstance;
        m_dwMainThreadID = ::GetCurrentThreadId();
        delete m_pMsgLoopMap;
        m_pMsgLoopMap = new (std::nothrow) std::map<DWORD, CMessageLoop*>();
        return m_pMsgLoopMap != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    void Term()
    {
        CCriticalSectionLock lock(m_csStaticDataInit);
        delete m_pMsgLoopMap;
        m_pMsgLoopMap = nullptr;
        m_hInst = nullptr;
        m_hInstResource = nullptr;
        m_dwMainThreadID = 0;
    }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return m_hInstResource; }

    BOOL AddMessageLoop(CMessageLoop* pMsgLoop)
    {
        CCriticalSectionLock lock(m_csStaticDataInit);
        if (m_pMsgLoopMap == nullptr || pMsgLoop == nullptr)
            return FALSE;
        return m_pMsgLoopMap->emplace(::GetCurrentThreadId(), pMsgLoop).second;
    }

    BOOL RemoveMessageLoop()
    {
        CCriticalSectionLock lock(m_csStaticDataInit);
        return m_pMsgLoopMap != nullptr && m_pMsgLoopMap->erase(::GetCurrentThreadId()) != 0;
    }

    CMessageLoop* GetMessageLoop(DWORD dwThreadID = ::GetCurrentThreadId())
    {
        CCriticalSectionLock lock(m_csStaticDataInit);
        if (m_pMsgLoopMap == nullptr)
            return nullptr;
        auto it = m_pMsgLoopMap->find(dwThreadID);
        return it != m_pMsgLoopMap->end() ? it->second : nullptr;
    }
};

// The program's one module object; the program defines it.
extern CAppModule g_appModule;
