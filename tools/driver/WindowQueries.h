// What the end-to-end tests ask of the windows of a prefix: which are there, where they are,
// what they say, and the viewer's frame with its view.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct WindowEntry {
    HWND hwnd;
    HWND parent;
    DWORD pid;
    std::wstring className;
    std::wstring text;
    RECT screenRect;
    bool visible;
};

// Every top-level window and all its descendants, parents before children.
std::vector<WindowEntry> ListWindows();

// A window's text, asked of the owning thread itself (an edit control keeps its own text).
std::wstring WindowText(HWND hwnd);

struct ViewerWindows {
    HWND frame = nullptr;
    HWND view = nullptr; // the frame's child with the client edge
    DWORD pid = 0;
    RECT viewClient = {}; // the view's client area in screen coordinates
    bool hscroll = false; // which of the view's scroll bars show
    bool vscroll = false;
    // The view's border and scroll bars take exactly what its styles call for: false while
    // the frame is still laying the view out for a bar just shown or hidden.
    bool framed = false;
};

// Finds the viewer's frame ("Quorvant") and its view, waiting up to timeoutMs.
bool FindViewer(DWORD timeoutMs, ViewerWindows& out);

DWORD FindProcessId(const std::wstring& exeName);
