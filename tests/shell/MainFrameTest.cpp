// The main frame in this process: its window, bars and layout, toggles, menu prompts,
// tooltips, accelerators and commands, and its end.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GdiCount.h"
#include "ScriptedStream.h"
#include "ShellTestSupport.h"
#include "TestStrings.h"

namespace {

// A new fixture object, and so a new frame in h, is built for each test. A test can therefore
// leave bars hidden or the window destroyed without disturbing the next one.
class MainFrame : public ::testing::Test {
protected:
    FrameHarness h;

    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the framework skip the test body, so the tests can use
        // the frame and its three child windows without checking them again.
        ASSERT_TRUE(::IsWindow(h.frame));
        ASSERT_NE(h.frame.m_hWndToolBar, nullptr);
        ASSERT_NE(h.frame.m_hWndStatusBar, nullptr);
        ASSERT_NE(h.frame.m_hWndClient, nullptr);
    }

    // Sent rather than posted: the frame's handler has finished when this returns, so a test can
    // look at the result at once. What the handler itself posts still waits for h.Pump().
    void Command(WORD id, WORD code = 0) { ::SendMessageW(h.frame, WM_COMMAND, MAKEWPARAM(id, code), 0); }

    // Opens the frame's popup at this position as the system does before showing it, and
    // reports whether the item is checked.
    bool MenuChecked(int popup, UINT id)
    {
        // popup counts from zero along the menu bar; the View menu is 2. The high word FALSE tells
        // the frame that this is not the system menu.
        HMENU hPopup = ::GetSubMenu(::GetMenu(h.frame), popup);
        ::SendMessageW(h.frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(popup, FALSE));
        // Read after the send, because the frame sets the check marks while it handles
        // WM_INITMENUPOPUP. The id must be in this popup: for a missing item GetMenuState gives
        // -1, which has the checked bit set too.
        return (::GetMenuState(hPopup, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }

    std::wstring StatusText()
    {
        // SB_GETTEXTW is told no buffer size, so the status text and its terminator have to fit
        // into these 256 characters.
        wchar_t buf[256] = {};
        ::SendMessageW(h.frame.m_hWndStatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    // In simple mode the status bar shows one text across its whole width in place of its parts.
    // The menu prompts use it, and it must be off again once the menu closes.
    bool StatusSimple() { return ::SendMessageW(h.frame.m_hWndStatusBar, SB_ISSIMPLE, 0, 0) != 0; }

    // Plays the tooltip control: sends the frame the request for a tip's text and returns what the
    // frame wrote, so no mouse has to hover over a button.
    std::wstring TipW(UINT_PTR id)
    {
        NMTTDISPINFOW info = {};
        info.hdr.hwndFrom = reinterpret_cast<HWND>(::SendMessageW(h.frame.m_hWndToolBar, TB_GETTOOLTIPS, 0, 0));
        info.hdr.idFrom = id;
        info.hdr.code = TTN_GETDISPINFOW;
        // The filler shows whether the frame ends its text. Without a terminator wcsnlen runs to
        // 80 and the returned text has '#' characters in it, which no expected tip has.
        std::wmemset(info.szText, L'#', 80);
        const LRESULT r = ::SendMessageW(h.frame, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void.
        EXPECT_EQ(r, 0);
        // lpszText starts as null, so this holds only if it was pointed at the notification's own
        // buffer while the message was handled.
        EXPECT_EQ(info.lpszText, info.szText);
        return std::wstring(info.szText, wcsnlen(info.szText, 80));
    }
    // The same request in its ANSI form, which the frame has to answer with narrow characters.
    // Callers compare it with the narrowed text of the wide tip.
    std::string TipA(UINT_PTR id)
    {
        NMTTDISPINFOA info = {};
        info.hdr.idFrom = id;
        info.hdr.code = TTN_GETDISPINFOA;
        std::memset(info.szText, '#', 80);
        ::SendMessageW(h.frame, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.lpszText, info.szText);
        return std::string(info.szText, strnlen(info.szText, 80));
    }
};

// Sets the thread's keyboard state for the modifier keys for as long as it lives, so that
// accelerator translation of posted key messages sees them held.
class HeldKeys {
public:
    // Posted key messages do not change the thread's key state, so the modifiers have to be set
    // here by hand. The object must live until the posted keys have been pumped.
    explicit HeldKeys(const std::vector<BYTE>& keys)
    {
        ::GetKeyboardState(m_saved);
        // Starts from the saved state, so that keys other than the modifiers keep what they had.
        BYTE state[256];
        std::memcpy(state, m_saved, 256);
        // Clears the general and the left and right entries of each modifier first. A key really
        // held down during the run would otherwise turn a plain C into Ctrl+C.
        for (BYTE k :
             {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_MENU, VK_LMENU, VK_RMENU})
            state[k] = 0;
        // The high bit means down. For {VK_CONTROL} just that entry becomes 0x80, while the left
        // and right Ctrl entries stay 0.
        for (BYTE k : keys)
            state[k] = 0x80;
        ::SetKeyboardState(state);
    }
    // Puts back the whole state, so modifiers set for one case do not reach the next.
    ~HeldKeys() { ::SetKeyboardState(m_saved); }

private:
    BYTE m_saved[256];
};

// One key press and what should come of it: the command the frame must receive, or none.
struct KeyCase {
    BYTE key;
    // The modifiers to hold. VK_MENU in this list also makes the test post the system form of the
    // key messages.
    std::vector<BYTE> held;
    WORD command; // 0: not an accelerator
    const char* name;
};

// Two keys may lead to one command, as Ctrl+C and Ctrl+Insert do with 57634. The last four rows
// are the counter-cases: C and Insert without Ctrl, and F5, have to pass through as ordinary keys.
const KeyCase kKeys[] = {
    {'C', {VK_CONTROL}, 57634, "Ctrl+C"},
    {VK_INSERT, {VK_CONTROL}, 57634, "Ctrl+Insert"},
    {'N', {VK_CONTROL}, 57600, "Ctrl+N"},
    {'O', {VK_CONTROL}, 57601, "Ctrl+O"},
    {'S', {VK_CONTROL}, 57603, "Ctrl+S"},
    {'P', {VK_CONTROL}, 57607, "Ctrl+P"},
    {'Z', {VK_CONTROL}, 57643, "Ctrl+Z"},
    {VK_BACK, {VK_MENU}, 57643, "Alt+Backspace"},
    {'X', {VK_CONTROL}, 57635, "Ctrl+X"},
    {VK_DELETE, {VK_SHIFT}, 57635, "Shift+Delete"},
    {'V', {VK_CONTROL}, 57637, "Ctrl+V"},
    {VK_INSERT, {VK_SHIFT}, 57637, "Shift+Insert"},
    {VK_F6, {}, 57680, "F6"},
    {VK_F6, {VK_SHIFT}, 57681, "Shift+F6"},
    {'C', {}, 0, "C"},
    {'C', {VK_SHIFT}, 0, "Shift+C"},
    {VK_INSERT, {}, 0, "Insert"},
    {VK_F5, {}, 0, "F5"},
};

// Puts a small picture into the view, as if a frame had arrived, and empties the clipboard.
void GiveViewAFrame(CMainFrame& frame)
{
    ASSERT_TRUE(frame.View().Frame().Create(8, 6, 16));
    ASSERT_TRUE(::OpenClipboard(frame));
    ::EmptyClipboard();
    ::CloseClipboard();
    ASSERT_FALSE(::IsClipboardFormatAvailable(CF_BITMAP));
}

// Runs the action on the next About box of this thread, from inside its modal loop.
std::function<void(HWND)> g_aboutAction;
// Takes the first visible dialog of the thread and stops the enumeration there. A dialog that
// exists but is not shown yet is passed over, and the next tick looks again.
BOOL CALLBACK FindDialogWindow(HWND hWnd, LPARAM p)
{
    // Room for "#32770", the system's class name for dialogs. A longer class name is cut to 15
    // characters and still cannot equal those six.
    wchar_t cls[16] = {};
    ::GetClassNameW(hWnd, cls, 16);
    if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND*>(p) = hWnd;
        // FALSE ends the enumeration, so a later window cannot replace the one just stored.
        return FALSE;
    }
    return TRUE;
}
// The timer belongs to no window, so whichever message loop is running dispatches it, the modal
// loop of the dialog included. That is how code gets to run while DoModal has not returned.
void CALLBACK AboutTick(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND hDlg = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&hDlg));
    // No dialog yet: the timer is left running and tries again 30 ms later. Once one is found the
    // timer is killed before the action runs, so the action happens once even if it pumps
    // messages.
    if (hDlg == nullptr)
        return;
    ::KillTimer(nullptr, id);
    g_aboutAction(hDlg);
}
// Call this before the command that opens the box, because that command returns only after the box
// has closed. The action has to close the box, or the modal loop goes on.
void WhileAboutIsOpen(std::function<void(HWND)> action)
{
    // There is one slot for the action, so a second call before the first has run replaces it.
    // With a null window SetTimer chooses its own timer id, which AboutTick receives and kills.
    g_aboutAction = std::move(action);
    ::SetTimer(nullptr, 0, 30, AboutTick);
}

} // namespace

TEST_F(MainFrame, WindowHasTheFrameClassStylesTitleAndMenu)
{
    EXPECT_EQ(WindowText(h.frame), L"Quorvant");
    // Visible and maximised depend on how the frame was shown, so they are masked out. All other
    // style bits must match exactly, whereas the extended style is tested just for the bits in its
    // mask.
    EXPECT_EQ(h.frame.GetStyle() & ~(WS_VISIBLE | WS_MAXIMIZE), 0x06CF0000u);
    EXPECT_EQ(h.frame.GetExStyle() & 0x00040100u, 0x00040100u);
    EXPECT_EQ(::GetParent(h.frame), nullptr);
    EXPECT_EQ(::GetClassLongPtrW(h.frame, GCL_STYLE), 0);
    // A window class may name a system colour instead of a brush handle. The colour's index is
    // then stored plus one, so that index 0 differs from no brush.
    EXPECT_EQ(::GetClassLongPtrW(h.frame, GCLP_HBRBACKGROUND), COLOR_WINDOW + 1);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrW(h.frame, GCLP_HCURSOR)),
              ::LoadCursorW(nullptr, IDC_ARROW));

    // Both icons, at their own sizes.
    struct {
        // The class slot the icon is read from and the width in pixels it must have.
        int index, size;
    } icons[] = {{GCLP_HICON, 32}, {GCLP_HICONSM, 16}};
    for (auto& icon : icons) {
        HICON hIcon = reinterpret_cast<HICON>(::GetClassLongPtrW(h.frame, icon.index));
        ASSERT_NE(hIcon, nullptr);
        // GetIconInfo creates new bitmaps for the caller, so both are deleted below. The icon
        // itself belongs to the class and is left alone.
        ICONINFO ii = {};
        ASSERT_TRUE(::GetIconInfo(hIcon, &ii));
        // A monochrome icon has no colour bitmap, so its mask is measured instead. Such a mask is
        // twice as high as the icon but just as wide, which is why the width is compared.
        BITMAP bm = {};
        ::GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, icon.size);
        if (ii.hbmColor)
            ::DeleteObject(ii.hbmColor);
        ::DeleteObject(ii.hbmMask);
    }

    HMENU hMenu = ::GetMenu(h.frame);
    ASSERT_NE(hMenu, nullptr);
    EXPECT_EQ(::GetMenuItemCount(hMenu), 4);
    EXPECT_NE(h.frame.m_hAccel, nullptr);
}

TEST_F(MainFrame, ToolbarHasTheButtonsImagesAndSizesOfItsResource)
{
    HWND tb = h.frame.m_hWndToolBar;
    EXPECT_EQ(::GetDlgCtrlID(tb), 59392);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(tb, GWL_STYLE)) & 0x56000100u, 0x56000100u);

    // For a button, image is the index into the image list, here 0 to 2. For a separator the same
    // field holds its width, so 4 and 8 are pixels and not pictures.
    struct Button {
        int command, image;
        BYTE style;
    } expected[] = {
        {0, 4, BTNS_SEP}, {32775, 0, BTNS_BUTTON}, {32776, 1, BTNS_BUTTON}, {0, 8, BTNS_SEP}, {57634, 2, BTNS_BUTTON},
    };
    ASSERT_EQ(::SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 5);
    for (int i = 0; i < 5; ++i) {
        TBBUTTON b = {};
        ASSERT_TRUE(::SendMessageW(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(b.idCommand, expected[i].command) << "button " << i;
        EXPECT_EQ(b.iBitmap, expected[i].image) << "button " << i;
        EXPECT_EQ(b.fsStyle, expected[i].style) << "button " << i;
        // The separators have command 0, and their state is left open.
        if (expected[i].command != 0) {
            EXPECT_EQ(b.fsState, TBSTATE_ENABLED) << "button " << i;
        }
    }

    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(::SendMessageW(tb, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    // Three images for three buttons: the two separators take none.
    EXPECT_EQ(::ImageList_GetImageCount(images), 3);
    int cx = 0, cy = 0;
    ::ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 15);
    // The grey of the top-left pixel is the mask colour: a masked list.
    IMAGEINFO info = {};
    ASSERT_TRUE(::ImageList_GetImageInfo(images, 0, &info));
    EXPECT_NE(info.hbmMask, nullptr);

    // The low word is the width and the high word the height. The width must be exactly 23; the
    // height has only a lower limit, so 22 and anything above it pass.
    const DWORD buttonSize = static_cast<DWORD>(::SendMessageW(tb, TB_GETBUTTONSIZE, 0, 0));
    EXPECT_EQ(LOWORD(buttonSize), 23);
    EXPECT_GE(HIWORD(buttonSize), 22);
}

TEST_F(MainFrame, BarsAreVisibleAndCheckedAtStartAndTheViewFillsTheRest)
{
    EXPECT_TRUE(::IsWindowVisible(h.frame.m_hWndToolBar));
    EXPECT_TRUE(::IsWindowVisible(h.frame.m_hWndStatusBar));
    EXPECT_TRUE(MenuChecked(2, ID_VIEW_TOOLBAR));
    EXPECT_TRUE(MenuChecked(2, ID_VIEW_STATUS_BAR));
    EXPECT_EQ(StatusText(), L"Ready");
    EXPECT_FALSE(StatusSimple());

    EXPECT_EQ(::GetDlgCtrlID(h.frame.m_hWndStatusBar), 59393);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(h.frame.m_hWndStatusBar, GWL_STYLE)) & 0x56000100u, 0x56000100u);
    HWND view = h.frame.m_hWndClient;
    EXPECT_EQ(view, h.frame.View().m_hWnd);
    EXPECT_EQ(::GetDlgCtrlID(view), 0);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(view, GWL_STYLE)), 0x56000000u);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(view, GWL_EXSTYLE)), 0x200u);

    RECT client = {};
    ::GetClientRect(h.frame, &client);
    const RECT rv = h.RectInFrame(view);
    EXPECT_EQ(rv.left, 0);
    EXPECT_EQ(rv.right, client.right);
    EXPECT_EQ(rv.top, FrameHarness::Height(h.frame.m_hWndToolBar));
    EXPECT_EQ(rv.bottom, client.bottom - FrameHarness::Height(h.frame.m_hWndStatusBar));
    EXPECT_EQ(h.RectInFrame(h.frame.m_hWndToolBar).top, 0);
    EXPECT_EQ(h.RectInFrame(h.frame.m_hWndStatusBar).bottom, client.bottom);
}

TEST_F(MainFrame, EachToggleHidesAndShowsItsBarMovesTheViewAndFlipsTheCheck)
{
    struct Toggle {
        WORD command;
        HWND bar;
        // The toolbar lies above the view, so hiding it moves the top edge; the status bar moves
        // the bottom edge.
        bool top; // the side of the view that moves
    } toggles[] = {{ID_VIEW_TOOLBAR, h.frame.m_hWndToolBar, true},
                   {ID_VIEW_STATUS_BAR, h.frame.m_hWndStatusBar, false}};
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.command);
        const RECT before = h.RectInFrame(h.frame.m_hWndClient);
        const int barHeight = FrameHarness::Height(t.bar);
        // With a height of 0 the positions before and after hiding would be equal, and the checks
        // on the view's edges would prove nothing.
        ASSERT_GT(barHeight, 0);

        Command(t.command);
        EXPECT_FALSE(::IsWindowVisible(t.bar));
        EXPECT_FALSE(MenuChecked(2, t.command));
        const RECT hidden = h.RectInFrame(h.frame.m_hWndClient);
        // With a view from 28 to 378, hiding a toolbar 28 high must give 0 to 378, and hiding a
        // status bar 22 high must give 28 to 400. The edge on the other side stays put.
        EXPECT_EQ(hidden.top, t.top ? before.top - barHeight : before.top);
        EXPECT_EQ(hidden.bottom, t.top ? before.bottom : before.bottom + barHeight);
        EXPECT_EQ(hidden.left, before.left);
        EXPECT_EQ(hidden.right, before.right);

        Command(t.command);
        EXPECT_TRUE(::IsWindowVisible(t.bar));
        EXPECT_TRUE(MenuChecked(2, t.command));
        // The second command has to undo the first completely, which also gives the next toggle in
        // the table the full layout to start from.
        const RECT back = h.RectInFrame(h.frame.m_hWndClient);
        EXPECT_TRUE(::EqualRect(&back, &before));
    }
    // The other View item keeps its own state.
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(MenuChecked(2, ID_VIEW_TOOLBAR));
    EXPECT_FALSE(MenuChecked(2, ID_VIEW_STATUS_BAR));
}

TEST_F(MainFrame, ErasesNothingUnderTheViewButPaintsTheToolbarBackgroundItAsksFor)
{
    // Its own context: nothing is painted, the erase counts as done. The context does not clip
    // the children, so a marked spot under the view shows whether anything was painted.
    HDC frameDC = ::GetDCEx(h.frame, nullptr, DCX_CACHE);
    const RECT underView = h.RectInFrame(h.frame.m_hWndClient);
    // A square of ten pixels, well inside the view. Its middle is read before and after the erase
    // message.
    const RECT spot = {underView.left + 10, underView.top + 10, underView.left + 20, underView.top + 20};
    HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
    ::FillRect(frameDC, &spot, green);
    ::DeleteObject(green);
    // Proves that the mark really was drawn. If it had been clipped away, finding the pixel
    // unchanged afterwards would say nothing about the frame.
    ASSERT_EQ(::GetPixel(frameDC, spot.left + 5, spot.top + 5), RGB(0, 255, 0));
    EXPECT_EQ(::SendMessageW(h.frame, WM_ERASEBKGND, reinterpret_cast<WPARAM>(frameDC), 0), 1);
    EXPECT_EQ(::GetPixel(frameDC, spot.left + 5, spot.top + 5), RGB(0, 255, 0)) << "the frame erased its own context";
    ::ReleaseDC(h.frame, frameDC);

    // The toolbar's context, as the toolbar sends it when it erases through its parent.
    HWND tb = h.frame.m_hWndToolBar;
    RECT r = {};
    ::GetClientRect(tb, &r);
    const POINT probe = {r.right - 4, r.bottom / 2}; // right of the last button
    HDC tbDC = ::GetDC(tb);
    // Red stands in for old contents, so that finding the window colour afterwards can only mean
    // that the frame painted.
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(tbDC, &r, red);
    ::DeleteObject(red);
    ASSERT_EQ(::GetPixel(tbDC, probe.x, probe.y), RGB(255, 0, 0));
    // The same message to the same frame as above; only the context differs, now one that belongs
    // to the toolbar. Here the frame has to fill the background.
    EXPECT_NE(::SendMessageW(h.frame, WM_ERASEBKGND, reinterpret_cast<WPARAM>(tbDC), 0), 0);
    EXPECT_EQ(::GetPixel(tbDC, probe.x, probe.y), ::GetSysColor(COLOR_WINDOW));
    ::ReleaseDC(tb, tbDC);

    // And so a repainted toolbar is never left unpainted.
    ::InvalidateRect(tb, nullptr, TRUE);
    ::UpdateWindow(tb);
    // The earlier context was released, so a new one is fetched. UpdateWindow has already painted
    // by now, as it sends WM_PAINT directly and does not wait for the queue.
    tbDC = ::GetDC(tb);
    EXPECT_EQ(::GetPixel(tbDC, probe.x, probe.y), ::GetSysColor(COLOR_WINDOW));
    ::ReleaseDC(tb, tbDC);
}

TEST_F(MainFrame, PopupUpdateLeavesItemsOfOtherMenusAlone)
{
    // File > Connect is outside the update map; the File popup opening changes nothing in it.
    HMENU hFile = ::GetSubMenu(::GetMenu(h.frame), 0);
    ::CheckMenuItem(hFile, ID_FILE_CONNECT, MF_BYCOMMAND | MF_CHECKED);
    ::SendMessageW(h.frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hFile), 0);
    EXPECT_TRUE(::GetMenuState(hFile, ID_FILE_CONNECT, MF_BYCOMMAND) & MF_CHECKED);
    // A state of 0 means enabled and unchecked. It also shows that the item exists, since a
    // missing one would give -1.
    EXPECT_EQ(::GetMenuState(hFile, ID_FILE_DISCONNECT, MF_BYCOMMAND), 0u);
    EXPECT_EQ(::GetMenuState(hFile, ID_APP_EXIT, MF_BYCOMMAND), 0u);
}

TEST_F(MainFrame, ResizingLaysOutAgainButMinimisingDoesNot)
{
    ::SetWindowPos(h.frame, nullptr, 10, 10, 500, 400, SWP_NOZORDER);
    // SetWindowPos delivers WM_SIZE before it returns, so the new layout can be measured without
    // pumping.
    RECT client = {};
    ::GetClientRect(h.frame, &client);
    const RECT laidOut = h.RectInFrame(h.frame.m_hWndClient);
    EXPECT_EQ(laidOut.right, client.right);
    EXPECT_EQ(laidOut.bottom, client.bottom - FrameHarness::Height(h.frame.m_hWndStatusBar));
    EXPECT_EQ(h.RectInFrame(h.frame.m_hWndToolBar).right, client.right);

    // The view's own client area is compared, which shows its size whatever becomes of the frame's
    // position while minimised.
    RECT viewBefore = {};
    ::GetClientRect(h.frame.m_hWndClient, &viewBefore);
    ::ShowWindow(h.frame, SW_MINIMIZE);
    h.Pump();
    RECT viewMinimised = {};
    ::GetClientRect(h.frame.m_hWndClient, &viewMinimised);
    // A minimised frame has no client area to share out. A layout done then would shrink the view
    // to nothing, and its size would differ here.
    EXPECT_TRUE(::EqualRect(&viewMinimised, &viewBefore)) << "no layout into a minimised frame";

    ::ShowWindow(h.frame, SW_RESTORE);
    h.Pump();
    ::GetClientRect(h.frame, &client);
    // The size message of the restore must bring the layout back to the rule checked before
    // minimising.
    const RECT restored = h.RectInFrame(h.frame.m_hWndClient);
    EXPECT_EQ(restored.right, client.right);
    EXPECT_EQ(restored.bottom, client.bottom - FrameHarness::Height(h.frame.m_hWndStatusBar));
}

TEST_F(MainFrame, MenuSelectShowsPromptsAndClosingBringsBackReady)
{
    HMENU hMenu = ::GetMenu(h.frame);
    HMENU hSys = ::GetSystemMenu(h.frame, FALSE);
    // SC_CLOSE + 2 expects the prompt of SC_CLOSE, because the low four bits of a system command
    // do not tell commands apart: 0xF062 without them is 0xF060.
    struct Row {
        // A command id, except for the popup row, where it is a position.
        UINT item;
        UINT flags;
        HMENU menu;
        // The part of the item's string before its first line feed; the tooltip test takes the
        // part after it. The two-feed string therefore gives "First" here and "Second\nThird"
        // there.
        const wchar_t* prompt;
    } rows[] = {
        {ID_FILE_CONNECT, MF_STRING, hMenu, L"Connect"},
        {ID_FILE_DISCONNECT, MF_STRING, hMenu, L"Disconnect"},
        {ID_APP_EXIT, MF_STRING, hMenu, L"Quit the application; prompts to save documents"},
        {ID_EDIT_COPY, MF_STRING, hMenu, L"Copy the selection and put it on the Clipboard"},
        {ID_VIEW_TOOLBAR, MF_STRING, hMenu, L"Show or hide the toolbar"},
        {ID_APP_ABOUT, MF_STRING, hMenu, L"Display program information, version number and copyright"},
        {SC_SIZE, MF_SYSMENU, hSys, L"Change the window size"},
        {SC_MOVE, MF_SYSMENU, hSys, L"Change the window position"},
        {SC_MINIMIZE, MF_SYSMENU, hSys, L"Reduce the window to an icon"},
        {SC_MAXIMIZE, MF_SYSMENU, hSys, L"Enlarge the window to full size"},
        {SC_CLOSE, MF_SYSMENU, hSys, L"Close the active window and prompts to save the documents"},
        {SC_RESTORE, MF_SYSMENU, hSys, L"Restore the window to normal size"},
        {SC_TASKLIST, MF_SYSMENU, hSys, L"Activate Task List"},
        {SC_CLOSE + 2, MF_SYSMENU, hSys, L"Close the active window and prompts to save the documents"},
        {IDS_TEST_TWO_FEEDS, MF_STRING, hMenu, L"First"},
        {0, MF_SEPARATOR, hMenu, L""},           // no string
        {0, MF_POPUP, hMenu, L""},               // the File popup, by position
        {ID_FILE_CONNECT + 1000, 0, hMenu, L""}, // a command without a string
    };
    // One selection follows another without closing the menu, so a row without a string must blank
    // out the prompt of the row before it.
    for (const Row& r : rows) {
        ::SendMessageW(h.frame, WM_MENUSELECT, MAKEWPARAM(r.item, r.flags), reinterpret_cast<LPARAM>(r.menu));
        EXPECT_TRUE(StatusSimple()) << r.item;
        EXPECT_EQ(StatusText(), r.prompt) << r.item;
    }
    ::SendMessageW(h.frame, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // Flags of 0xFFFF with no menu are how the system reports that the menu has closed. Leaving
    // simple mode uncovers the ordinary text again.
    EXPECT_FALSE(StatusSimple());
    EXPECT_EQ(StatusText(), L"Ready");
}

TEST_F(MainFrame, TooltipsComeFromTheTextAfterTheLineFeed)
{
    // Only the first line feed splits the string, so a second one stays in the tip. A string
    // without a feed, and an id without a string, both give an empty tip.
    struct Row {
        UINT id;
        const wchar_t* tip;
    } rows[] = {
        {ID_FILE_CONNECT, L""},
        {ID_FILE_DISCONNECT, L""},
        {ID_EDIT_COPY, L"Copy"},
        {ID_VIEW_TOOLBAR, L"Toggle ToolBar"},
        {IDS_TEST_TWO_FEEDS, L"Second\nThird"},
        {ID_FILE_CONNECT + 1000, L""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TipW(r.id), r.tip) << r.id;
        EXPECT_EQ(TipA(r.id), Narrow(r.tip)) << r.id;
    }
    // Cut to 79 characters, inside the notification's own 80-character buffer.
    const std::wstring digits = L"0123456789";
    std::wstring expected;
    // Eight rounds of ten digits reach 80 characters; the resize then drops the last, so the
    // expected tip ends in 8. The 80th place of the buffer is needed for the terminator.
    while (expected.size() < 79)
        expected += digits;
    expected.resize(79);
    EXPECT_EQ(TipW(IDS_TEST_LONG_TIP), expected);
    EXPECT_EQ(TipA(IDS_TEST_LONG_TIP), Narrow(expected));
}

TEST_F(MainFrame, ToolbarsOwnTooltipControlAsksTheFrame)
{
    // The tests above call the frame's handler directly. Here the real control sends the request,
    // which covers the way from the toolbar's tooltip to the frame as well.
    HWND tips = reinterpret_cast<HWND>(::SendMessageW(h.frame.m_hWndToolBar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    struct Row {
        UINT id;
        const wchar_t* tip;
    } rows[] = {{ID_FILE_CONNECT, L""}, {ID_FILE_DISCONNECT, L""}, {ID_EDIT_COPY, L"Copy"}};
    for (const Row& r : rows) {
        // A text that no row expects. If the control left the buffer untouched, even the rows with
        // an empty tip would fail.
        wchar_t text[80] = L"unchanged";
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        // The control finds a tool by its window and id together. The toolbar adds its buttons
        // under its own window, with the command as the id.
        ti.hwnd = h.frame.m_hWndToolBar;
        ti.uId = r.id;
        ti.lpszText = text;
        ::SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
        // The pointer may come back changed or null, so it is read instead of the local buffer,
        // and null counts as empty.
        EXPECT_STREQ(ti.lpszText ? ti.lpszText : L"", r.tip) << r.id;
    }
}

TEST_F(MainFrame, AcceleratorKeyDownNeverReachesTheViewWhileItsKeyUpDoes)
{
    // The two recorders show where each message went: to the view as a key, or to the frame as a
    // command.
    MessageRecorder view(h.frame.m_hWndClient);
    MessageRecorder frame(h.frame);
    for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(k.name);
        // Emptied for each key, so that the counts below belong to this case alone.
        view.Clear();
        frame.Clear();
        {
            HeldKeys held(k.held);
            // With Alt held, keys arrive as system key messages with bit 29 of lParam set.
            // Alt+Backspace posted as a plain WM_KEYDOWN would not be a faithful key press.
            const bool alt = std::find(k.held.begin(), k.held.end(), VK_MENU) != k.held.end();
            const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
            const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
            const LPARAM context = alt ? (1 << 29) : 0;
            ::SetFocus(h.frame.m_hWndClient);
            ::PostMessageW(h.frame.m_hWndClient, down, k.key, 1 | context);
            // The keys are posted and pumped because accelerators are translated in the message
            // loop. A message sent straight to the view would go past that step.
            h.Pump();
            ::PostMessageW(h.frame.m_hWndClient, up, k.key, 1 | context | (1u << 30) | (1u << 31));
            // Bits 30 and 31 in the posted lParam say that the key was down before and is now
            // being released.
            h.Pump();
            EXPECT_EQ(view.Count(up), 1) << "the key-up is not in the table";
            if (k.command != 0) {
                // A translated key-down is used up, so the view must not see it and the frame gets
                // exactly one command. Comparing the whole list also catches a second or a wrong
                // command.
                EXPECT_EQ(view.Count(down), 0);
                EXPECT_EQ(frame.Commands(), std::vector<WORD>{k.command});
            } else {
                EXPECT_EQ(view.Count(down), 1);
                EXPECT_TRUE(frame.Commands().empty());
            }
        }
        ASSERT_TRUE(::IsWindow(h.frame)) << "no accelerator closes the frame";
    }
    // Both bars are still shown, so none of the keys above set off a toggle of the View menu.
    EXPECT_TRUE(::IsWindowVisible(h.frame.m_hWndToolBar));
    EXPECT_TRUE(::IsWindowVisible(h.frame.m_hWndStatusBar));
}

TEST_F(MainFrame, CopyFromMenuToolbarAndBothAcceleratorsPutsTheFrameOnTheClipboard)
{
    struct Way {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"menu", [&] { Command(ID_EDIT_COPY); }},
        {"toolbar",
         [&] {
             // A click on the Copy button, which sends its command to the frame.
             RECT r = {};
             ::SendMessageW(h.frame.m_hWndToolBar, TB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
             // The middle of button 4, counted from zero with the separators included, which is
             // the Copy button.
             const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
             ::SendMessageW(h.frame.m_hWndToolBar, WM_LBUTTONDOWN, MK_LBUTTON, at);
             ::SendMessageW(h.frame.m_hWndToolBar, WM_LBUTTONUP, 0, at);
             h.Pump();
         }},
        {"Ctrl+C",
         [&] {
             // A key-down is enough, since the accelerator acts on it. The keys stay held until
             // the pump has run, and are restored when the lambda ends.
             HeldKeys held({VK_CONTROL});
             ::PostMessageW(h.frame.m_hWndClient, WM_KEYDOWN, 'C', 1);
             h.Pump();
         }},
        {"Ctrl+Insert",
         [&] {
             HeldKeys held({VK_CONTROL});
             ::PostMessageW(h.frame.m_hWndClient, WM_KEYDOWN, VK_INSERT, 1);
             h.Pump();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Done anew for each way: the bitmap from the previous way is still on the clipboard and
        // would otherwise make this one pass.
        GiveViewAFrame(h.frame);
        way.act();
        EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
    }
}

TEST_F(MainFrame, FileNewAndCommandsWithoutHandlersChangeNothing)
{
    GiveViewAFrame(h.frame);
    const RECT before = h.RectInFrame(h.frame.m_hWndClient);
    for (WORD id : {ID_FILE_NEW, ID_FILE_OPEN, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_NEXT_PANE, ID_FILE_DISCONNECT})
        Command(id);
    h.Pump();
    EXPECT_TRUE(::IsWindowVisible(h.frame));
    const RECT after = h.RectInFrame(h.frame.m_hWndClient);
    EXPECT_TRUE(::EqualRect(&before, &after));
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(h.frame.View().IsConnected());
}

TEST_F(MainFrame, DisconnectCommandEndsAnOpenConnection)
{
    ScriptedStream stream;
    h.frame.View().AttachStream(&stream);
    Command(ID_FILE_DISCONNECT);
    EXPECT_FALSE(h.frame.View().IsConnected());
    ASSERT_EQ(stream.written.size(), 4u);
    EXPECT_EQ(stream.WrittenWord(0), 0u); // the end-of-connection command
    EXPECT_EQ(stream.References(), 0);
}

TEST_F(MainFrame, ExitClosesTheConnectionThenTheWindowAndQuitsWithOne)
{
    ScriptedStream stream;
    h.frame.View().AttachStream(&stream);
    MessageRecorder frame(h.frame);

    Command(ID_APP_EXIT);
    EXPECT_TRUE(::IsWindow(h.frame)) << "Exit only posts WM_CLOSE";
    WPARAM quitCode = 0;
    EXPECT_TRUE(h.Pump(&quitCode));
    EXPECT_EQ(quitCode, 1u);
    EXPECT_FALSE(::IsWindow(h.frame));
    EXPECT_EQ(frame.Count(WM_CLOSE), 1);
    EXPECT_EQ(stream.written.size(), 4u);
    EXPECT_EQ(stream.References(), 0);
    EXPECT_EQ(h.loop.m_aMsgFilter.size(), 0u) << "the frame left the loop";
    EXPECT_EQ(h.loop.m_aIdleHandler.size(), 0u);
}

TEST_F(MainFrame, CloseBoxAndSystemMenuCloseEndTheFrameWithOne)
{
    // A second frame for the system menu's Close; the fixture's one gets the close box.
    for (int way = 0; way < 2; ++way) {
        // Constructed in both rounds but given a window only in the second, when the fixture's
        // frame is already gone.
        CMainFrame other;
        CMainFrame& target = way == 0 ? h.frame : other;
        if (way == 1) {
            ASSERT_NE(other.CreateEx(), nullptr);
            other.ShowWindow(SW_SHOW);
        }
        if (way == 0)
            ::PostMessageW(target, WM_CLOSE, 0, 0);
        else
            ::PostMessageW(target, WM_SYSCOMMAND, SC_CLOSE, 0);
        // Each round has to bring its own quit message. The first pump takes its message off the
        // queue, so the second round cannot pass on a leftover.
        WPARAM quitCode = 0;
        EXPECT_TRUE(h.Pump(&quitCode)) << way;
        EXPECT_EQ(quitCode, 1u) << way;
        EXPECT_FALSE(::IsWindow(target)) << way;
    }
}

TEST_F(MainFrame, FocusGoesOnToTheView)
{
    // Focus is first given to another child of the frame. If the view had it from the start, the
    // check below would pass without any handler.
    HWND other = ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h.frame, nullptr, nullptr,
                                   nullptr);
    ::SetFocus(other);
    ASSERT_EQ(::GetFocus(), other);
    ::SendMessageW(h.frame, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(::GetFocus(), h.frame.m_hWndClient);
    ::DestroyWindow(other);
}

TEST_F(MainFrame, IdleHandlerAndFilterAreRegisteredOnce)
{
    // Fatal, because the lines below read element 0.
    ASSERT_EQ(h.loop.m_aMsgFilter.size(), 1u);
    ASSERT_EQ(h.loop.m_aIdleHandler.size(), 1u);
    // The loop stores pointers to the base classes, which can lie at different addresses within
    // the frame object, so each is compared after the matching cast.
    EXPECT_EQ(h.loop.m_aMsgFilter[0], static_cast<CMessageFilter*>(&h.frame));
    EXPECT_EQ(h.loop.m_aIdleHandler[0], static_cast<CIdleHandler*>(&h.frame));
    // FALSE says that no further idle turn is wanted. Otherwise the loop would go on calling idle
    // handlers instead of waiting for a message.
    EXPECT_FALSE(h.frame.OnIdle());
    // Idle updates leave the toolbar buttons alone: none is in the update map.
    EXPECT_EQ(::SendMessageW(h.frame.m_hWndToolBar, TB_GETSTATE, ID_FILE_CONNECT, 0), TBSTATE_ENABLED);
    EXPECT_EQ(::SendMessageW(h.frame.m_hWndToolBar, TB_GETSTATE, ID_EDIT_COPY, 0), TBSTATE_ENABLED);
}

TEST(MainFrameResources, FramesAndAboutBoxesLeaveNoGdiObjectsOrHandlesBehind)
{
    // One whole life of a frame. The harness is local to the lambda, so everything it owns must be
    // gone when the call returns, before anything is counted.
    auto cycle = [] {
        FrameHarness h;
        ASSERT_TRUE(::IsWindow(h.frame));
        // Set up before the About command is sent, as that send comes back only once the box is
        // closed. The OK is posted, so the timer callback returns before the dialog ends.
        WhileAboutIsOpen([](HWND hDlg) { ::PostMessageW(hDlg, WM_COMMAND, IDOK, 0); });
        ::SendMessageW(h.frame, WM_COMMAND, ID_APP_ABOUT, 0);
        ::SendMessageW(h.frame, WM_COMMAND, ID_VIEW_TOOLBAR, 0);
        ::SendMessageW(h.frame, WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    };
    // Each frame's view loads RAPI.DLL, which lies beside the tests here. Kept loaded, as in
    // a real run, where one view lives as long as the process: the stand-in's static thread
    // runtime keeps two handles of the loading thread on every unload, which is not ours.
    const HMODULE rapi = ::LoadLibraryW(L"RAPI.DLL");
    cycle(); // the first run fills the system's caches (fonts, shared icons, classes)
    const int gdiBefore = LiveGdiObjects();
    const int handlesBefore = OpenHandles();
    // Three rounds, so one object lost per frame shows up as three. At most the earlier count is
    // asked for, since the system may also let go of objects meanwhile.
    for (int i = 0; i < 3; ++i)
        cycle();
    EXPECT_LE(LiveGdiObjects(), gdiBefore);
    EXPECT_LE(OpenHandles(), handlesBefore);
    if (rapi != nullptr)
        ::FreeLibrary(rapi);
}
