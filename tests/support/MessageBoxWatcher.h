// Sees every message box that this thread opens, notes what it shows and closes it with its
// first button, so that a test of an operation that reports an error never waits for a user.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SeenMessageBox {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    std::vector<int> buttonIds;
    std::vector<std::wstring> buttonTexts;
    bool hasIcon = false;
};

class MessageBoxWatcher {
public:
    MessageBoxWatcher()
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CBT, &MessageBoxWatcher::Hook, nullptr, GetCurrentThreadId());
    }
    ~MessageBoxWatcher()
    {
        if (m_hook != nullptr)
            UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    bool Installed() const { return m_hook != nullptr; }
    std::vector<SeenMessageBox> seen;

private:
    static std::wstring TextOf(HWND hwnd)
    {
        wchar_t buffer[512] = {};
        GetWindowTextW(hwnd, buffer, 512);
        return buffer;
    }

    static BOOL CALLBACK NoteChild(HWND child, LPARAM param)
    {
        auto* box = reinterpret_cast<SeenMessageBox*>(param);
        // The box itself is not shown yet when it activates, so only the children's own
        // visible style tells which of them the box uses.
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if ((style & WS_VISIBLE) == 0)
            return TRUE;
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        if (lstrcmpiW(cls, L"Button") == 0) {
            box->buttonIds.push_back(GetDlgCtrlID(child));
            box->buttonTexts.push_back(TextOf(child));
        } else if (lstrcmpiW(cls, L"Static") == 0) {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (SendMessageW(child, STM_GETICON, 0, 0) != 0)
                    box->hasIcon = true;
            } else if (box->text.empty())
                box->text = TextOf(child);
        }
        return TRUE;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        MessageBoxWatcher* self = s_current;
        if (code == HCBT_ACTIVATE && self != nullptr) {
            HWND hwnd = reinterpret_cast<HWND>(wParam);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (lstrcmpW(cls, L"#32770") == 0) {
                SeenMessageBox box;
                box.caption = TextOf(hwnd);
                box.owner = GetWindow(hwnd, GW_OWNER);
                EnumChildWindows(hwnd, &MessageBoxWatcher::NoteChild, reinterpret_cast<LPARAM>(&box));
                const int button = box.buttonIds.empty() ? IDCANCEL : box.buttonIds.front();
                self->seen.push_back(box);
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK m_hook = nullptr;
    static inline MessageBoxWatcher* s_current = nullptr;
};
