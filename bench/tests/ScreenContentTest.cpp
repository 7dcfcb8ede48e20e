/*
 * Draws each kind of screen content into an off-screen bitmap and checks its pixels. Render turns
 * a kind and size into a vector of colours; the tests then count colours and runs, compare two
 * renderings, or look at single pixels. The kind names are checked separately, without drawing.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

#include "ScreenContent.h"

using bench::ScreenKind;

namespace {

// The kind drawn into a 32-bit top-down section; pixels as 0x00RRGGBB.
std::vector<uint32_t> Render(ScreenKind kind, int width, int height)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height puts the top row first, so pixel (x, y) is at y * width + x.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    bench::PaintScreenContent(dc, width, height, kind);
    // GDI may batch drawing, so it must be flushed before the pixel memory is read directly.
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    // The pixels are copied out because their memory goes with the section. At 32 bits per pixel
    // the rows have no padding, so one range covers the picture.
    std::vector<uint32_t> pixels(p, p + width * height);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    // The top byte is no part of the colour and would upset the comparisons.
    for (uint32_t& px : pixels)
        px &= 0xFFFFFF;
    return pixels;
}

size_t DistinctColours(const std::vector<uint32_t>& pixels)
{
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

} // namespace

TEST(ScreenContent, KindsSpanFlatToNoisy)
{
    const std::vector<uint32_t> blank = Render(ScreenKind::Blank, 240, 320);
    EXPECT_EQ(DistinctColours(blank), 1u);
    EXPECT_EQ(blank[0], 0xFFFFFFu);

    const std::vector<uint32_t> photo = Render(ScreenKind::Photo, 240, 320);
    EXPECT_GT(DistinctColours(photo), 5000u);
    size_t sameAsLeft = 0;
    for (size_t i = 1; i < photo.size(); ++i)
        sameAsLeft += photo[i] == photo[i - 1];
    // For 240x320 that is fewer than 19200 of 76800 pixels.
    EXPECT_LT(sameAsLeft, photo.size() / 4) << "grain must break up runs";

    const std::vector<uint32_t> ui = Render(ScreenKind::Ui, 240, 320);
    // Row 5, column 120: the middle of the title bar.
    EXPECT_EQ(ui[5 * 240 + 120], 0x003399u) << "title bar";
    size_t dark = 0;
    // Counts pixels from row 40 down whose blue and green are both below 0x60; red is not tested.
    for (size_t i = 40 * 240; i < ui.size(); ++i)
        dark += (ui[i] & 0xFF) < 0x60 && ((ui[i] >> 8) & 0xFF) < 0x60;
    EXPECT_GT(dark, 500u) << "text in the body";
    EXPECT_GT(DistinctColours(ui), 8u);
    EXPECT_LT(DistinctColours(ui), DistinctColours(photo));
}

TEST(ScreenContent, SameKindAndSizeGiveTheSamePicture)
{
    EXPECT_EQ(Render(ScreenKind::Photo, 241, 320), Render(ScreenKind::Photo, 241, 320));
    EXPECT_EQ(Render(ScreenKind::Ui, 480, 640), Render(ScreenKind::Ui, 480, 640));
}

TEST(ScreenContent, KindNamesParseBack)
{
    for (ScreenKind k : {ScreenKind::Ui, ScreenKind::Photo, ScreenKind::Blank}) {
        // For Blank this start value already matches, so only the return value tells there.
        ScreenKind parsed = ScreenKind::Blank;
        ASSERT_TRUE(bench::ParseScreenKind(bench::ScreenKindName(k), &parsed));
        EXPECT_EQ(parsed, k);
    }
    ScreenKind untouched = ScreenKind::Photo;
    // Names are case-sensitive, and a refused name leaves the output as it was.
    EXPECT_FALSE(bench::ParseScreenKind(L"UI", &untouched));
    EXPECT_FALSE(bench::ParseScreenKind(nullptr, &untouched));
    EXPECT_EQ(untouched, ScreenKind::Photo);
}
