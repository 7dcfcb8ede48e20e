// The application module: the program's instance handle, its main thread, and the map from a
// thread to the message loop running on it, guarded by the module lock.
#pragma once

#include <windows.h>

#include <map>
#include <new>

#include "MessageLoop.h"

class CAppModule {
public:
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    DWORD m_dwMainThreadID = 0;
    std::map<DWORD, CMessageLoop*>* m_pMsgLoopMap = nullptr;
    CRITICAL_SECTION m_csStaticDataInit; // the module lock

    CAppModule() { ::InitializeCriticalSection(&m_csStaticDataInit); }
    ~CAppModule()
    {
        Term();
        ::DeleteCriticalSection(&m_csStaticDataInit);
    }
    CAppModule(const CAppModule&) = delete;
    CAppModule& operator=(const CAppModule&) = delete;

    // The object table and the type library are not used by this kit and must be null.
    HRESULT Init(const void* /*pObjMap*/, HINSTANCE hInstance, const GUID* /*pLibID*/ = nullptr)
    {
        Lock lock(*this);
        m_hInst = hInstance;
        m_hInstResource = hInstance;
        m_dwMainThreadID = ::GetCurrentThreadId();
        delete m_pMsgLoopMap;
        m_pMsgLoopMap = new (std::nothrow) std::map<DWORD, CMessageLoop*>();
        return m_pMsgLoopMap != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    void Term()
    {
        Lock lock(*this);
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
        Lock lock(*this);
        if (m_pMsgLoopMap == nullptr || pMsgLoop == nullptr)
            return FALSE;
        return m_pMsgLoopMap->emplace(::GetCurrentThreadId(), pMsgLoop).second;
    }

    BOOL RemoveMessageLoop()
    {
        Lock lock(*this);
        return m_pMsgLoopMap != nullptr && m_pMsgLoopMap->erase(::GetCurrentThreadId()) != 0;
    }

    CMessageLoop* GetMessageLoop(DWORD dwThreadID = ::GetCurrentThreadId())
    {
        Lock lock(*this);
        if (m_pMsgLoopMap == nullptr)
            return nullptr;
        auto it = m_pMsgLoopMap->find(dwThreadID);
        return it != m_pMsgLoopMap->end() ? it->second : nullptr;
    }

private:
    // A copy would leave the critical section twice.
    struct Lock {
        CAppModule& module;
        explicit Lock(CAppModule& m) : module(m) { ::EnterCriticalSection(&module.m_csStaticDataInit); }
        ~Lock() { ::LeaveCriticalSection(&module.m_csStaticDataInit); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };
};

// The program's one module object; the program defines it.
extern CAppModule g_appModule;
