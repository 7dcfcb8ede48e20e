// Command states (checked or not) kept per command and applied to the UI elements that show
// the command: menu popups when they open, toolbars on idle.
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
    UPDUI_TOOLBAR = 0x0008,
};

// State bits of an entry.
enum : WORD {
    UPDUI_UNCHECKED = 0x0000,
    UPDUI_CHECKED = 0x0200,
};

struct UpdateUIMapEntry {
    WORD m_nID;
    WORD m_wType;
};

// The command number that ends a map.
constexpr WORD UPDUI_MAP_END = 0xFFFF;

#define BEGIN_UPDATE_UI_MAP(thisClass)              \
    static const UpdateUIMapEntry* GetUpdateUIMap() \
    {                                               \
        static const UpdateUIMapEntry theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {static_cast<WORD>(nID), static_cast<WORD>(wType)},
#define END_UPDATE_UI_MAP() \
    {                       \
        UPDUI_MAP_END, 0    \
    }                       \
    }                       \
    ;                       \
    return theMap;          \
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
        m_aState.assign(n, UPDUI_UNCHECKED);
        m_aDirtyType.assign(n, 0);
    }

    BOOL UIAddToolBar(HWND hWndToolBar)
    {
        if (hWndToolBar == nullptr)
            return FALSE;
        m_UIElements.push_back({hWndToolBar, UPDUI_TOOLBAR});
        return TRUE;
    }

    // nCheck: 0 unchecked, anything else checked.
    BOOL UISetCheck(int nID, int nCheck)
    {
        const int i = Find(nID);
        if (i < 0)
            return FALSE;
        return Change(i, nCheck != 0 ? UPDUI_CHECKED : UPDUI_UNCHECKED);
    }

    // Applies the changed states of the toolbar entries to every toolbar element.
    BOOL UIUpdateToolBar()
    {
        for (size_t i = 0; i < m_aState.size(); ++i) {
            if (!(m_pUIMap[i].m_wType & UPDUI_TOOLBAR))
                continue;
            if (!(m_aDirtyType[i] & UPDUI_TOOLBAR))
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
            MENUITEMINFOW mii = {};
            mii.cbSize = sizeof(mii);
            mii.fMask = MIIM_STATE;
            if (m_aState[i] & UPDUI_CHECKED)
                mii.fState |= MFS_CHECKED;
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
    BOOL Change(int i, WORD state)
    {
        m_aState[i] = state;
        m_aDirtyType[i] |= m_pUIMap[i].m_wType;
        return TRUE;
    }

    static void ApplyToToolBar(HWND hWndToolBar, WORD nID, WORD state)
    {
        ::SendMessageW(hWndToolBar, TB_CHECKBUTTON, nID, MAKELPARAM((state & UPDUI_CHECKED) != 0, 0));
    }
};
