#include "DemoWindow.h"

#include <cstdio>
#include <string>

#include "SketchPad.h"

namespace {

constexpr wchar_t kClassName[] = L"QuorvantHandheldDemo";
constexpr int kTitleHeight = 26;
constexpr int kStatusHeight = 20;
constexpr int kMargin = 6;
constexpr int kButtonHeight = 32;
constexpr int kEditHeight = 24;
enum { ID_TAPS = 101, ID_TEXT = 102, ID_SKETCH = 103 };
constexpr UINT_PTR IDT_CLOCK = 1;
constexpr COLORREF kTitleBack = RGB(0, 51, 153);
constexpr COLORREF kPageBack = RGB(236, 240, 248);
// A press held longer is still counted when released, its trail cut at this many points.
constexpr size_t kMaxTrail = 4096;

HFONT MakeFont(int height, int weight)
{
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

void FillRectColour(HDC dc, const RECT& r, COLORREF colour)
{
    CBrushObject brush(CreateSolidBrush(colour));
    if (brush.Get() != nullptr)
        FillRect(dc, &r, brush.Get());
}

} // namespace

bool CDemoWindow::RegisterClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CDemoWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 && CSketchPad::RegisterClass(instance);
}

bool CDemoWindow::Create(HINSTANCE instance)
{
    m_instance = instance;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    return CreateWindowExW(0, kClassName, L"Handheld", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                           nullptr, nullptr, instance, this) != nullptr;
}

LRESULT CALLBACK CDemoWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<CDemoWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CDemoWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CDemoWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: OnCreate(); return 0;
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_DISPLAYCHANGE:
        FillScreen(); // a rotation: the window follows the new screen, WM_SIZE lays it out
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(m_edit);
        return 0;
    case WM_TIMER:
        if (wParam == IDT_CLOCK)
            UpdateClock();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_TAPS && HIWORD(wParam) == BN_CLICKED) {
            ++m_state.taps;
            SetWindowTextW(m_button, (L"Taps: " + std::to_wstring(m_state.taps)).c_str());
            SetFocus(m_edit); // typing goes on into the text box
            Publish();
        } else if (LOWORD(wParam) == ID_TEXT && HIWORD(wParam) == EN_CHANGE) {
            Publish();
        } else if (LOWORD(wParam) == ID_SKETCH && HIWORD(wParam) == CSketchPad::kStrokeEnded) {
            Publish();
        }
        return 0;
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1; // Paint covers everything
    case WM_DESTROY:
        KillTimer(m_window, IDT_CLOCK);
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void CDemoWindow::OnCreate()
{
    m_font.Reset(MakeFont(13, FW_NORMAL));
    m_titleFont.Reset(MakeFont(14, FW_BOLD));
    m_button = CreateWindowExW(0, L"BUTTON", L"Taps: 0", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10,
                               m_window, reinterpret_cast<HMENU>(ID_TAPS), m_instance, nullptr);
    m_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10,
                             m_window, reinterpret_cast<HMENU>(ID_TEXT), m_instance, nullptr);
    m_sketch = CSketchPad::Create(m_window, ID_SKETCH, m_instance);
    for (HWND child : {m_button, m_edit})
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
    SetTimer(m_window, IDT_CLOCK, 1000, nullptr);
    UpdateClock();
}

void CDemoWindow::FillScreen()
{
    SetWindowPos(m_window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDemoWindow::Layout(int width, int height)
{
    const int inner = width - 2 * kMargin > 0 ? width - 2 * kMargin : 1;
    m_title = {0, 0, width, kTitleHeight};
    m_status = {0, height - kStatusHeight, width, height};
    int y = kTitleHeight + kMargin;
    MoveWindow(m_button, kMargin, y, inner, kButtonHeight, TRUE);
    y += kButtonHeight + kMargin;
    MoveWindow(m_edit, kMargin, y, inner, kEditHeight, TRUE);
    y += kEditHeight + kMargin;
    const int sketchHeight = m_status.top - kMargin - y;
    MoveWindow(m_sketch, kMargin, y, inner, sketchHeight > 1 ? sketchHeight : 1, TRUE);
    InvalidateRect(m_window, nullptr, FALSE);
    Publish();
}

void CDemoWindow::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    FillRectColour(dc, client, kPageBack);
    FillRectColour(dc, m_title, kTitleBack);

    SetBkMode(dc, TRANSPARENT);
    {
        CSelection titleFont(dc, m_titleFont.Get());
        SetTextColor(dc, RGB(255, 255, 255));
        RECT text = m_title;
        text.left += kMargin;
        text.right -= kMargin;
        DrawTextW(dc, L"Handheld", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        DrawTextW(dc, m_clock, -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    {
        CSelection bodyFont(dc, m_font.Get());
        SetTextColor(dc, RGB(0, 0, 0));
        wchar_t line[64];
        if (m_state.lastKey != 0)
            swprintf(line, 64, L"Last key: 0x%02X", m_state.lastKey);
        else
            swprintf(line, 64, L"Last key: none");
        RECT text = m_status;
        text.left += kMargin;
        DrawTextW(dc, line, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(m_window, &ps);
}

void CDemoWindow::UpdateClock()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t clock[16];
    swprintf(clock, 16, L"%02u:%02u", now.wHour, now.wMinute);
    if (wcscmp(clock, m_clock) != 0) {
        wcscpy(m_clock, clock);
        InvalidateRect(m_window, &m_title, FALSE);
    }
}

void CDemoWindow::NoteKey(UINT vk)
{
    m_state.lastKey = vk;
    InvalidateRect(m_window, &m_status, FALSE);
    Publish();
}

// msg.pt is the screen position of the input that made the message, so the trail is where
// the pointer was on the screen, whichever control took it and whether or not it captured.
void CDemoWindow::NotePointer(const MSG& msg)
{
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        m_pressed = true;
        m_trail.assign(1, msg.pt);
        break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (m_pressed && m_trail.size() < kMaxTrail)
            m_trail.push_back(msg.pt);
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        if (!m_pressed)
            break;
        m_pressed = false;
        if (m_trail.size() < kMaxTrail)
            m_trail.push_back(msg.pt);
        ++m_state.presses;
        m_state.trail.swap(m_trail);
        m_trail.clear();
        Publish();
        break;
    default: break;
    }
}

RECT CDemoWindow::ScreenRect(HWND child) const
{
    RECT r = {};
    GetWindowRect(child, &r);
    return r;
}

void CDemoWindow::Publish()
{
    if (!m_stateFile.Enabled() || m_edit == nullptr || m_sketch == nullptr)
        return;
    m_state.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_state.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int length = GetWindowTextLengthW(m_edit);
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(m_edit, &text[0], length + 1);
    text.resize(length);
    m_state.text = text;
    if (CSketchPad* pad = CSketchPad::From(m_sketch)) {
        m_state.strokes = pad->StrokeCount();
        m_state.points = pad->PointCount();
    }
    m_state.button = ScreenRect(m_button);
    m_state.edit = ScreenRect(m_edit);
    m_state.sketch = ScreenRect(m_sketch);
    m_stateFile.Write(m_state);
}
