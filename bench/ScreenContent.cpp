/*
 * Draws the test screens the benchmark captures: a form-like user interface, a noisy colour image
 * or a plain white area. Names and kinds convert both ways through ScreenKindName, and
 * PaintScreenContent picks the painter. The texts, colours and random seed are fixed, so a given
 * size and kind asks for the same drawing on each call. The painters draw into the caller's device
 * context and scale or fill to the width and height passed in.
 */
#include "ScreenContent.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "ResourceGuards.h"

namespace bench {

const wchar_t* ScreenKindName(ScreenKind kind)
{
    switch (kind) {
    case ScreenKind::Ui: return L"ui";
    case ScreenKind::Photo: return L"photo";
    case ScreenKind::Blank: return L"blank";
    }
    // Reached for a value outside the enumeration; ParseScreenKind does not accept this text.
    return L"?";
}

bool ParseScreenKind(const wchar_t* text, ScreenKind* kind)
{
    // Compares against ScreenKindName, so the spelling is kept in one place, but a new kind must
    // be added to this list too. The match is case-sensitive, and *kind stays untouched when
    // nothing matches or text is null.
    for (ScreenKind k : {ScreenKind::Ui, ScreenKind::Photo, ScreenKind::Blank}) {
        if (text != nullptr && std::wcscmp(text, ScreenKindName(k)) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

namespace {

void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    CBrushObject brush(CreateSolidBrush(colour));
    RECT r = {left, top, right, bottom};
    // FillRect leaves out the right and bottom edges, so neighbouring areas can share a coordinate
    // without overlapping.
    FillRect(dc, &r, brush.Get());
}

HFONT MakeFont(const wchar_t* face, int pixelHeight, int weight, bool italic)
{
    LOGFONTW lf = {};
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the cell height and give smaller letters.
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name stays
    // terminated even when cut.
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

void DrawTextLine(HDC dc, HGDIOBJ font, int x, int y, COLORREF colour, const wchar_t* text)
{
    CSelection keep(dc, font);
    SetTextColor(dc, colour);
    TextOutW(dc, x, y, text, static_cast<int>(std::wcslen(text)));
}

void DrawButton(HDC dc, HGDIOBJ font, int left, int top, int right, int bottom, const wchar_t* label)
{
    FillSolid(dc, left, top, right, bottom, RGB(212, 208, 200));
    RECT r = {left, top, right, bottom};
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    CSelection keep(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawTextW(dc, label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// A Pocket PC-like screen: title bar, a form with buttons and a text box, a list of
// messages in several fonts, and a command bar along the bottom.
void PaintUi(HDC dc, int width, int height)
{
    FillSolid(dc, 0, 0, width, height, RGB(255, 255, 255));
    // Text would otherwise be drawn on a box of the background colour, visible on the blue title
    // bar and the grey buttons.
    SetBkMode(dc, TRANSPARENT);

    // Layout in 240-pixel units, so that larger screens look like a high-resolution handheld.
    const int shorter = width < height ? width : height;
    // The shorter side decides, so orientation does not matter: 240x320 gives 1, while 480x640 and
    // 800x480 both give 2.
    const int unit = shorter >= 480 ? 2 : 1;
    const int title = 26 * unit;
    CFontObject titleFont(MakeFont(L"Tahoma", 13 * unit, FW_BOLD, false));
    CFontObject bodyFont(MakeFont(L"Tahoma", 11 * unit, FW_NORMAL, false));
    CFontObject serifFont(MakeFont(L"MS Sans Serif", 12 * unit, FW_NORMAL, true));
    CFontObject monoFont(MakeFont(L"Courier", 11 * unit, FW_NORMAL, false));

    FillSolid(dc, 0, 0, width, title, RGB(0, 51, 153));
    DrawTextLine(dc, titleFont.Get(), 6 * unit, 5 * unit, RGB(255, 255, 255), L"Inbox");
    DrawTextLine(dc, titleFont.Get(), width - 50 * unit, 5 * unit, RGB(255, 255, 255), L"12:34");

    int y = title + 6 * unit;
    DrawTextLine(dc, bodyFont.Get(), 6 * unit, y, RGB(0, 0, 0), L"To:");
    RECT box = {32 * unit, y - 2 * unit, width - 6 * unit, y + 16 * unit};
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    DrawTextLine(dc, bodyFont.Get(), 36 * unit, y, RGB(0, 0, 0), L"anna.berg@example.org");
    y += 24 * unit;
    // The 24 units are two margins and two gaps of 6. At width 240 a button is 72 wide, the
    // buttons start at 6, 84 and 162, and the last ends at 234, leaving the right margin.
    const int buttonWidth = (width - 24 * unit) / 3;
    const wchar_t* labels[] = {L"Send", L"Save", L"Cancel"};
    for (int i = 0; i < 3; ++i) {
        const int left = 6 * unit + i * (buttonWidth + 6 * unit);
        DrawButton(dc, bodyFont.Get(), left, y, left + buttonWidth, y + 20 * unit, labels[i]);
    }
    y += 28 * unit;

    static const wchar_t* senders[] = {L"Marta Lindqvist", L"Build server", L"Olek Zawadzki", L"Calendar",
                                       L"Priya Raman",     L"Support desk", L"Jonas Keller",  L"Newsletter"};
    static const wchar_t* subjects[] = {
        L"Re: figures for the quarterly review", L"Nightly build 4711 passed",      L"Lunch on Thursday?",
        L"Reminder: design review at 14:00",     L"Photos from the field trip",     L"Ticket #2291 was updated",
        L"Train times for the weekend",          L"This week: ten tips for travel",
    };
    const int footer = 26 * unit;
    CPenObject rule(CreatePen(PS_SOLID, 1, RGB(192, 192, 192)));
    // Rows go on while one still fits above the command bar. At 240x320 the first is at y = 84 and
    // the bar starts at 294, so six rows are drawn, the last at 244. The modulo below repeats the
    // texts on screens with room for more than eight.
    for (int i = 0; y + 34 * unit < height - footer; ++i) {
        const int n = i % 8;
        DrawTextLine(dc, bodyFont.Get(), 6 * unit, y, RGB(0, 0, 0), senders[n]);
        DrawTextLine(dc, monoFont.Get(), width - 44 * unit, y, RGB(96, 96, 96), L"09:15");
        DrawTextLine(dc, serifFont.Get(), 6 * unit, y + 14 * unit, RGB(0, 0, 128), subjects[n]);
        y += 32 * unit;
        // y has already moved on, so the line runs 3 units above the next row. The selection ends
        // with each pass, before the pen declared outside the loop goes away.
        CSelection keep(dc, rule.Get());
        MoveToEx(dc, 0, y - 3 * unit, nullptr);
        LineTo(dc, width, y - 3 * unit);
    }

    FillSolid(dc, 0, height - footer, width, height, RGB(212, 208, 200));
    DrawButton(dc, bodyFont.Get(), 4 * unit, height - footer + 3 * unit, 60 * unit, height - 3 * unit, L"New");
    DrawButton(dc, bodyFont.Get(), 64 * unit, height - footer + 3 * unit, 120 * unit, height - 3 * unit, L"Menu");
}

// Smooth colour fields with a little grain, as a photograph has: long runs of slightly
// different values that deflate finds few matches in.
void PaintPhoto(HDC dc, int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    uint32_t seed = 0x2545F491u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, and the fixed start value makes the grain
            // repeat exactly from run to run.
            seed = seed * 1664525u + 1013904223u;
            // Uses the top byte, as the low bits of such a generator repeat after short periods.
            // The result lies in -12 to 12: a top byte of 255 leaves 5 and gives -7. The three
            // channels of a pixel share it, so the grain changes brightness more than hue.
            const int grain = static_cast<int>((seed >> 24) % 25) - 12;
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            const double hill = 0.5 + 0.5 * std::cos(4.0 * v - 3.0 * u * v);
            auto channel = [grain](double value) {
                // Clamping keeps a channel within its eight bits. Blue can come close to 1.0, and
                // 254 plus a grain of 12 is 266, which would spill into the green bits.
                int c = static_cast<int>(value * 255.0) + grain;
                return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
            };
            const uint32_t r = channel(0.2 + 0.6 * hill * (1.0 - v));
            const uint32_t g = channel(0.3 + 0.5 * sky * hill);
            const uint32_t b = channel(0.4 + 0.6 * sky * (1.0 - 0.5 * v));
            // Red, green and blue from high to low is the layout a 32-bit BI_RGB bitmap expects.
            pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down, as the vector is laid out
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a row is a multiple of four bytes for any width, so the vector needs no padding
    // between rows.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
}

} // namespace

void PaintScreenContent(HDC dc, int width, int height, ScreenKind kind)
{
    switch (kind) {
    case ScreenKind::Ui: PaintUi(dc, width, height); break;
    case ScreenKind::Photo: PaintPhoto(dc, width, height); break;
    case ScreenKind::Blank: FillSolid(dc, 0, 0, width, height, RGB(255, 255, 255)); break;
    }
}

} // namespace bench
