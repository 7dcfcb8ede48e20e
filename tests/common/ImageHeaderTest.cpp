/*
 * Checks how many bytes of pixels a bitmap header stands for, with 0 as the answer for anything
 * unacceptable. SectionBytes is tried first, on bare dimensions and depth, then HeaderImageBytes
 * on whole headers, where the remaining fields can also cause a refusal. Both tests run through a
 * table of rows, and a failure names its row.
 */
#include <gtest/gtest.h>

#include "FramePayload.h"
#include "ImageHeader.h"

namespace {

BITMAPINFOHEADER Header(LONG width, LONG height, WORD bits, DWORD sizeImage = 0, DWORD compression = BI_RGB)
{
    return PlainHeader(width, height, bits, sizeImage, compression);
}

// Works on a copy, so one good header can serve as the base of many rows that differ from it in a
// single field.
template <class F>
BITMAPINFOHEADER With(BITMAPINFOHEADER h, F change)
{
    change(h);
    return h;
}

} // namespace

TEST(ImageHeader, SectionBytes)
{
    // Rows are padded to 4 bytes: 33 pixels at 1 bit need two words, hence 8, and 3 pixels at 24
    // bits take 12 bytes, hence 24 for two rows. The limit lies below 2 GiB, and the product must
    // not be formed in 32 bits, where 0x10000 x 0x10000 x 4 would wrap to 0.
    struct Row {
        LONG width, height;
        WORD bits;
        DWORD expected;
    } rows[] = {
        {240, 320, 16, 153600},
        {241, 320, 16, 484 * 320},
        {1, 1, 1, 4},
        {33, 1, 1, 8},
        {3, 2, 24, 24},
        {0, 320, 16, 0},
        {240, 0, 16, 0},
        {240, -320, 16, 0},
        {-240, 320, 16, 0},
        {16, 16, 0, 0},
        {0x7FFFFFFF, 1, 32, 0},    // stride beyond 31 bits
        {0x10000, 0x10000, 32, 0}, // 16 GiB
        {0x8000, 0x4000, 32, 0},   // exactly 2 GiB
        {0x4000, 0x4000, 32, 0x40000000u},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, SectionBytes(r.width, r.height, r.bits))
            << r.width << " x " << r.height << " x " << r.bits;
}

TEST(ImageHeader, OnlyPlainBottomUpHeadersOfTheirWholeSectionPass)
{
    const BITMAPINFOHEADER frame = Header(240, 320, 16);
    // A given size must equal the computed one exactly, so 153599 and 153601 both fail for 153600.
    // In the 65537 row, a 12-byte core header keeps its fields in 16 bits: width 1 and height 1
    // together read as the 32-bit width 0x00010001, planes and depth as the height. The header
    // size has to be checked for that reason.
    struct Row {
        const char* what;
        BITMAPINFOHEADER header;
        DWORD expected;
    } rows[] = {
        {"device frame, size computed", frame, 153600},
        {"device frame, size given", Header(240, 320, 16, 153600), 153600},
        {"size smaller than the section", Header(240, 320, 16, 1000), 0},
        {"size one short of the section", Header(240, 320, 16, 153599), 0},
        {"size one past the section", Header(240, 320, 16, 153601), 0},
        {"16-bit bit fields", Header(16, 16, 16, 0, BI_BITFIELDS), 512},
        {"8-bit bit fields", Header(16, 16, 8, 0, BI_BITFIELDS), 0},
        {"run-length compressed", Header(16, 16, 8, 0, BI_RLE8), 0},
        {"JPEG", Header(16, 16, 24, 0, BI_JPEG), 0},
        {"1 bit", Header(8, 2, 1), 8},
        {"4 bits", Header(8, 2, 4), 8},
        {"8 bits", Header(8, 2, 8), 16},
        {"24 bits", Header(8, 2, 24), 48},
        {"32 bits", Header(8, 2, 32), 64},
        {"2 bits", Header(8, 2, 2), 0},
        {"15 bits", Header(8, 2, 15), 0},
        {"64 bits", Header(8, 2, 64), 0},
        {"core header size", With(frame, [](BITMAPINFOHEADER& h) { h.biSize = 12; }), 0},
        {"version 4 header size", With(frame, [](BITMAPINFOHEADER& h) { h.biSize = 108; }), 0},
        {"version 5 header size", With(frame, [](BITMAPINFOHEADER& h) { h.biSize = 124; }), 0},
        {"huge header size", With(frame, [](BITMAPINFOHEADER& h) { h.biSize = 0xFFFFFFF0u; }), 0},
        {"no planes", With(frame, [](BITMAPINFOHEADER& h) { h.biPlanes = 0; }), 0},
        {"two planes", With(frame, [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), 0},
        {"top-down", Header(240, -320, 16), 0},
        {"top-down with its size", Header(240, -320, 16, 153600), 0},
        {"negative width", Header(-240, 320, 16, 153600), 0},
        {"zero height", Header(240, 0, 16), 0},
        {"most negative height", Header(240, LONG(0x80000000u), 16, 4), 0},
        {"core header's 1 x 1 read as 65537 x 65537",
         With(Header(0x00010001, 0x00010001, 1, 200000), [](BITMAPINFOHEADER& h) { h.biSize = 12; }), 0},
        {"section beyond 31 bits", Header(0x10000, 0x10000, 32, 4), 0},
        {"colours used do not matter", With(frame, [](BITMAPINFOHEADER& h) { h.biClrUsed = 0xFFFFFFFFu; }), 153600},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, HeaderImageBytes(r.header)) << r.what;
}
