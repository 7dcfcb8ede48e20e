// Command states (enabled, checked, default) kept per command and applied to the UI elements
// that show the command: menu popups when they open, toolbars on idle.
//
// The derived class declares its map:
//     BEGIN_UPDATE_UI_MAP(CMyFrame)
//         UPDATE_ELEMENT(ID_VIEW_TOOLBAR, UPDUI_MENUPOPUP)
//     END_UPDATE_UI_MAP()
// and chains CUpdateUI<CMyFrame> into its message map for WM_INITMENUPOPUP.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Window.h"

// Kinds of element an entry is shown in.
enum : WORD {
    UPDUI_MENUPOPUP = 0x0001,
    UPDUI_MENUBAR = 0x0002,
    UPDUI_CHILDWINDOW = 0x0004,
    UPDUI_TOOLBAR = 0x0008,
    UPDUI_STATUSBAR = 0x0010,
};

// State bits of an entry.
enum : WORD {
    UPDUI_ENABLED = 0x0000,
    UPDUI_DISABLED = 0x0100,
    UPDUI_CHECKED = 0x0200,
    UPDUI_CHECKED2 = 0x0400,
    UPDUI_DEFAULT = 0x1000,
};

struct UpdateUIMapEntry {
    WORD m_nID;
    WORD m_wType;
};

// The command number that ends a map.
constexpr WORD UPDUI_MAP_END = 0xFFFF;

#define BEGIN_UPDATE_UI_MAP(thisClass)                    \
    static const UpdateUIMapEntry* GetUpdateUIMap()        \
    {                                                     \
        static const UpdateUIMapEntry theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {static_cast<WORD>(nID), static_cast<WORD>(wType)},
#define END_UPDATE_UI_MAP()         \
    {UPDUI_MAP_END, 0}              \
    }                               \
    ;                               \
    return theMap;                  \
    }

template <class T>
class CUpdateUI {
public:
    struct UIElement {
        HWND m_hWnd;
        WORD m_wType;
    };

    const UpdateUIMapEntry* m_pUIMap;
    std::vector<WORD> m_aState;     // one state word per map entry
    std::vector<WORD> m_aDirtyType; // per entry: the kinds that still have to show a change
    std::vector<UIElement> m_UIElements;

    CUpdateUI() : m_pUIMap(T::GetUpdateUIMap())
    {
        size_t n = 0;
        while (m_pUIMap[n].m_nID != UPDUI_MAP_END)
            ++n;
        m_aState.assign(n, UPDUI_ENABLED);
        m_aDirtyType.assign(n, 0);
    }

    BOOL UIAddToolBar(HWND hWndToolBar)
    {
        if (hWndToolBar == nullptr)
            return FALSE;
        m_UIElements.push_back({hWndToolBar, UPDUI_TOOLBAR});
        return TRUE;
    }

    // nCheck: 0 unchecked, 1 checked, 2 the second (indeterminate) check mark.
    BOOL UISetCheck(int nID, int nCheck, BOOL bForceUpdate = FALSE)
    {
        const int i = Find(nID);
        if (i < 0)
            return FALSE;
        WORD state = m_aState[i];
        if (nCheck == 0)
            state &= ~(UPDUI_CHECKED | UPDUI_CHECKED2);
        else if (nCheck == 1)
            state = static_cast<WORD>((state & ~UPDUI_CHECKED2) | UPDUI_CHECKED);
        else
            state = static_cast<WORD>((state & ~UPDUI_CHECKED) | UPDUI_CHECKED2);
        return Change(i, state, bForceUpdate);
    }
    BOOL UISetCheck(int nID, bool bCheck, BOOL bForceUpdate = FALSE)
    {
        return UISetCheck(nID, bCheck ? 1 : 0, bForceUpdate);
    }

    BOOL UIEnable(int nID, BOOL bEnable, BOOL bForceUpdate = FALSE)
    {
        const int i = Find(nID);
        if (i < 0)
            return FALSE;
        const WORD state = bEnable ? static_cast<WORD>(m_aState[i] & ~UPDUI_DISABLED)
                                   : static_cast<WORD>(m_aState[i] | UPDUI_DISABLED);
        return Change(i, state, bForceUpdate);
    }

    BOOL UISetDefault(int nID, BOOL bDefault, BOOL bForceUpdate = FALSE)
    {
        const int i = Find(nID);
        if (i < 0)
            return FALSE;
        const WORD state = bDefault ? static_cast<WORD>(m_aState[i] | UPDUI_DEFAULT)
                                    : static_cast<WORD>(m_aState[i] & ~UPDUI_DEFAULT);
        return Change(i, state, bForceUpdate);
    }

    // The state word of a command, or 0 for a command outside the map.
    WORD UIGetState(int nID) const
    {
        const int i = Find(nID);
        return i < 0 ? 0 : m_aState[i];
    }

    // Applies the changed states of the toolbar entries to every toolbar element.
    BOOL UIUpdateToolBar(BOOL bForceUpdate = FALSE)
    {
        for (size_t i = 0; i < m_aState.size(); ++i) {
            if (!(m_pUIMap[i].m_wType & UPDUI_TOOLBAR))
                continue;
            if (!bForceUpdate && !(m_aDirtyType[i] & UPDUI_TOOLBAR))
                continue;
            for (const UIElement& e : m_UIElements)
                if (e.m_wType == UPDUI_TOOLBAR)
                    ApplyToToolBar(e.m_hWnd, m_pUIMap[i].m_nID, m_aState[i]);
            m_aDirtyType[i] &= ~UPDUI_TOOLBAR;
        }
        return TRUE;
    }

    BEGIN_MSG_MAP(CUpdateUI<T>)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    END_MSG_MAP()

    // Shows the states of the popup entries in the menu that is opening; the message goes on.
    LRESULT OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        bHandled = FALSE;
        HMENU hMenu = reinterpret_cast<HMENU>(wParam);
        if (hMenu == nullptr)
            return 1;
        for (size_t i = 0; i < m_aState.size(); ++i) {
            if (!(m_pUIMap[i].m_wType & UPDUI_MENUPOPUP))
                continue;
            const WORD state = m_aState[i];
            MENUITEMINFOW mii = {};
            mii.cbSize = sizeof(mii);
            mii.fMask = MIIM_STATE;
            if (state & UPDUI_DISABLED)
                mii.fState |= MFS_GRAYED | MFS_DISABLED;
            if (state & (UPDUI_CHECKED | UPDUI_CHECKED2))
                mii.fState |= MFS_CHECKED;
            if (state & UPDUI_DEFAULT)
                mii.fState |= MFS_DEFAULT;
            // Fails, and so leaves nothing changed, for a command that is not in this menu.
            ::SetMenuItemInfoW(hMenu, m_pUIMap[i].m_nID, FALSE, &mii);
            m_aDirtyType[i] &= ~UPDUI_MENUPOPUP;
        }
        return 0;
    }

private:
    int Find(int nID) const
    {
        for (size_t i = 0; i < m_aState.size(); ++i)
            if (m_pUIMap[i].m_nID == nID)
                return static_cast<int>(i);
        return -1;
    }

    // Every set marks the entry for update in each of its kinds, changed or not.
    BOOL Change(int i, WORD state, BOOL /*bForceUpdate*/)
    {
        m_aState[i] = state;
        m_aDirtyType[i] |= m_pUIMap[i].m_wType;
        return TRUE;
    }

    static void ApplyToToolBar(HWND hWndToolBar, WORD nID, WORD state)
    {
        ::SendMessageW(hWndToolBar, TB_ENABLEBUTTON, nID, MAKELPARAM(!(state & UPDUI_DISABLED), 0));
        ::SendMessageW(hWndToolBar, TB_CHECKBUTTON, nID,
                       MAKELPARAM((state & (UPDUI_CHECKED | UPDUI_CHECKED2)) != 0, 0));
        ::SendMessageW(hWndToolBar, TB_INDETERMINATE, nID, MAKELPARAM((state & UPDUI_CHECKED2) != 0, 0));
        ::SendMessageW(hWndToolBar, TB_PRESSBUTTON, nID, MAKELPARAM((state & UPDUI_DEFAULT) != 0, 0));
    }
};
