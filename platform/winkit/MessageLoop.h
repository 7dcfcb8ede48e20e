// The thread's message loop, with the two hooks a window can register: message filters (offered
// each message before it is translated and dispatched) and idle handlers (run when the queue
// has gone empty after a message that counts as activity).
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

class CMessageFilter {
public:
    // TRUE when the filter consumed the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
public:
    // The loop ignores the result.
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
public:
    std::vector<CMessageFilter*> m_aMsgFilter;
    std::vector<CIdleHandler*> m_aIdleHandler;
    MSG m_msg = {};

    BOOL AddMessageFilter(CMessageFilter* pMessageFilter)
    {
        m_aMsgFilter.push_back(pMessageFilter);
        return TRUE;
    }
    BOOL RemoveMessageFilter(CMessageFilter* pMessageFilter) { return RemoveEntry(m_aMsgFilter, pMessageFilter); }

    BOOL AddIdleHandler(CIdleHandler* pIdleHandler)
    {
        m_aIdleHandler.push_back(pIdleHandler);
        return TRUE;
    }
    BOOL RemoveIdleHandler(CIdleHandler* pIdleHandler) { return RemoveEntry(m_aIdleHandler, pIdleHandler); }

    // Runs until WM_QUIT and returns its wParam.
    int Run()
    {
        BOOL bDoIdle = TRUE;
        int nIdleCount = 0;
        for (;;) {
            while (bDoIdle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!OnIdle(nIdleCount++))
                    bDoIdle = FALSE;
            }
            const BOOL bRet = ::GetMessageW(&m_msg, nullptr, 0, 0);
            if (bRet == -1)
                continue;
            if (!bRet)
                break;
            if (!PreTranslateMessage(&m_msg)) {
                ::TranslateMessage(&m_msg);
                ::DispatchMessageW(&m_msg);
            }
            if (IsIdleMessage(&m_msg)) {
                bDoIdle = TRUE;
                nIdleCount = 0;
            }
        }
        return static_cast<int>(m_msg.wParam);
    }

    // Mouse moves, paints and the caret blink happen all the time without the user doing
    // anything that could change command states, so they do not earn an idle pass.
    static BOOL IsIdleMessage(const MSG* pMsg)
    {
        switch (pMsg->message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_PAINT:
        case 0x0118: // the system's caret-blink timer
            return FALSE;
        }
        return TRUE;
    }

    // The last added filter is asked first.
    virtual BOOL PreTranslateMessage(MSG* pMsg)
    {
        IterationScope scope(*this);
        for (size_t i = m_aMsgFilter.size(); i-- > 0;) {
            CMessageFilter* pFilter = m_aMsgFilter[i];
            if (pFilter != nullptr && pFilter->PreTranslateMessage(pMsg))
                return TRUE;
        }
        return FALSE;
    }

    // TRUE would ask the loop to call again before it waits; the handlers' results are ignored.
    virtual BOOL OnIdle(int /*nIdleCount*/)
    {
        IterationScope scope(*this);
        for (size_t i = 0; i < m_aIdleHandler.size(); ++i) {
            CIdleHandler* pHandler = m_aIdleHandler[i];
            if (pHandler != nullptr)
                pHandler->OnIdle();
        }
        return FALSE;
    }

private:
    // A filter or idle handler may remove itself (or another) while the lists are being walked,
    // for example when an accelerator's command destroys the window. Removal then only clears
    // the slot, so the walk neither skips nor repeats an entry; the slots are dropped after it.
    int m_nIterating = 0;

    // A copy would end the walk twice.
    struct IterationScope {
        CMessageLoop& loop;
        explicit IterationScope(CMessageLoop& l) : loop(l) { ++loop.m_nIterating; }
        ~IterationScope()
        {
            if (--loop.m_nIterating == 0)
                loop.Compact();
        }
        IterationScope(const IterationScope&) = delete;
        IterationScope& operator=(const IterationScope&) = delete;
    };

    template <class P>
    BOOL RemoveEntry(std::vector<P*>& list, P* p)
    {
        auto it = std::find(list.begin(), list.end(), p);
        if (it == list.end() || p == nullptr)
            return FALSE;
        if (m_nIterating > 0)
            *it = nullptr;
        else
            list.erase(it);
        return TRUE;
    }

    void Compact()
    {
        m_aMsgFilter.erase(std::remove(m_aMsgFilter.begin(), m_aMsgFilter.end(), nullptr), m_aMsgFilter.end());
        m_aIdleHandler.erase(std::remove(m_aIdleHandler.begin(), m_aIdleHandler.end(), nullptr),
                             m_aIdleHandler.end());
    }
};
