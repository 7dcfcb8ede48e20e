#include "SketchPad.h"

#include <windowsx.h>

#include "ResourceGuards.h"

namespace {
constexpr wchar_t kClassName[] = L"QuorvantSketchPad";
// Enough for a long demo; beyond it new points are dropped rather than memory growing forever.
constexpr size_t kMaxPoints = 200000;
constexpr COLORREF kInk = RGB(0, 0, 160);

HPEN MakeInkPen()
{
    return CreatePen(PS_SOLID, 3, kInk);
}
} // namespace

bool CSketchPad::RegisterClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CSketchPad::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

HWND CSketchPad::Create(HWND parent, int id, HINSTANCE instance)
{
    return CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

CSketchPad* CSketchPad::From(HWND window)
{
    return reinterpret_cast<CSketchPad*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK CSketchPad::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        CSketchPad* pad = new CSketchPad;
        pad->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pad));
    }
    CSketchPad* pad = From(window);
    if (pad == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete pad;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return pad->Handle(message, wParam, lParam);
}

LRESULT CSketchPad::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_LBUTTONDOWN:
        SetCapture(m_window);
        m_drawing = true;
        m_strokes.emplace_back();
        AddPoint(at);
        return 0;
    case WM_MOUSEMOVE:
        if (m_drawing && (wParam & MK_LBUTTON) != 0)
            AddPoint(at);
        return 0;
    case WM_LBUTTONUP:
        if (m_drawing) {
            AddPoint(at);
            m_drawing = false;
            ReleaseCapture();
            SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), kStrokeEnded),
                         reinterpret_cast<LPARAM>(m_window));
        }
        return 0;
    case WM_CAPTURECHANGED: m_drawing = false; return 0;
    case WM_PAINT: Paint(); return 0;
    default: return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void CSketchPad::AddPoint(POINT p)
{
    if (m_points >= kMaxPoints || m_strokes.empty())
        return;
    std::vector<POINT>& stroke = m_strokes.back();
    const POINT from = stroke.empty() ? p : stroke.back();
    stroke.push_back(p);
    ++m_points;
    // Draw just the new segment; a full repaint would flicker on every move.
    CClientDC dc(m_window);
    if (dc.Get() == nullptr)
        return;
    CPenObject pen(MakeInkPen());
    CSelection inked(dc.Get(), pen.Get());
    MoveToEx(dc.Get(), from.x, from.y, nullptr);
    LineTo(dc.Get(), p.x, p.y + (from.x == p.x && from.y == p.y ? 1 : 0));
}

void CSketchPad::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    {
        CPenObject pen(MakeInkPen());
        CSelection inked(dc, pen.Get());
        for (const std::vector<POINT>& stroke : m_strokes) {
            if (stroke.empty())
                continue;
            MoveToEx(dc, stroke[0].x, stroke[0].y, nullptr);
            LineTo(dc, stroke[0].x, stroke[0].y + 1); // a tap leaves a dot
            for (size_t i = 1; i < stroke.size(); ++i)
                LineTo(dc, stroke[i].x, stroke[i].y);
        }
    }
    EndPaint(m_window, &ps);
}
