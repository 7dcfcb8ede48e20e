#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DIBSection.h"
#include "FramePayload.h"
#include "GdiCount.h"

namespace {

// A 1064-byte info block as it heads a frame payload, with every colour slot filled with a
// marker so that a test can see how many of them were copied.
struct InfoFixture {
    CDIBSection::InfoBlock block;
    InfoFixture(int width, int height, WORD bits, DWORD compression = BI_RGB, DWORD clrUsed = 0, DWORD sizeImage = 0)
    {
        std::memset(&block, 0xAB, sizeof(block));
        block.bmiHeader = PlainHeader(width, height, bits, sizeImage, compression);
        block.bmiHeader.biClrUsed = clrUsed;
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&block); }
};

size_t CopiedInfoBytes(const CDIBSection& dib)
{
    // Bytes of m_bmi past the header that carry the fixture's marker.
    size_t n = 40;
    while (n < FRAME_INFO_SIZE && dib.Info().bytes[n] == 0xAB)
        ++n;
    return n;
}

int GdiObjects()
{
    return LiveGdiObjects();
}

} // namespace

TEST(DIBSection, ColourCountTable)
{
    struct Row {
        WORD bits;
        DWORD compression, used;
        UINT expected;
    } rows[] = {
        {16, BI_RGB, 0, 0},  {16, BI_BITFIELDS, 0, 3}, {32, BI_BITFIELDS, 0, 3}, {8, BI_RGB, 0, 256},
        {8, BI_RGB, 20, 20}, {8, BI_RGB, 300, 256},    {24, BI_RGB, 50, 0},      {1, BI_RGB, 0, 2},
        {4, BI_RGB, 0, 16},  {2, BI_RGB, 1, 0},        {16, BI_RGB, 2, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, CDIBSection::GetColorCount(r.bits, r.compression, r.used))
            << r.bits << " bits, compression " << r.compression << ", used " << r.used;
}

TEST(DIBSection, CreateWritesTheFrameHeader)
{
    CDIBSection dib;
    ASSERT_TRUE(dib.Create(240, 320, 16));
    const BITMAPINFOHEADER& h = dib.Header();
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(240, h.biWidth);
    EXPECT_EQ(320, h.biHeight);
    EXPECT_EQ(1, h.biPlanes);
    EXPECT_EQ(16, h.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
    EXPECT_EQ(153600u, h.biSizeImage);
    EXPECT_EQ(0u, h.biClrUsed);
    EXPECT_NE(nullptr, dib.Bitmap());
    EXPECT_NE(nullptr, dib.Bits());
    for (size_t i = 40; i < FRAME_INFO_SIZE; ++i)
        ASSERT_EQ(0, dib.Info().bytes[i]) << "colour table byte " << i;

    ASSERT_TRUE(dib.Create(241, 320, 16));
    EXPECT_EQ(484u * 320u, dib.Header().biSizeImage);

    ASSERT_TRUE(dib.Create(8, 8, 8));
    EXPECT_EQ(256u, dib.Header().biClrUsed);
    EXPECT_EQ(256u, dib.ColorCount());
}

TEST(DIBSection, CreateFromInfoCopiesOnlyTheColoursInUse)
{
    struct Row {
        WORD bits;
        DWORD compression, used;
        size_t copied;
    } rows[] = {
        {16, BI_RGB, 0, 40},  {16, BI_BITFIELDS, 0, 52}, {8, BI_RGB, 0, 1064},
        {8, BI_RGB, 20, 120}, {24, BI_RGB, 9, 40},
    };
    for (const Row& r : rows) {
        InfoFixture f(16, 16, r.bits, r.compression, r.used);
        CDIBSection dib;
        ASSERT_TRUE(dib.CreateFromInfo(f.info(), nullptr, 0)) << r.bits;
        EXPECT_EQ(r.copied, CopiedInfoBytes(dib)) << r.bits << " bits, used " << r.used;
        for (size_t i = r.copied; i < FRAME_INFO_SIZE; ++i)
            ASSERT_EQ(0, dib.Info().bytes[i]) << "byte " << i << " must stay zero";
    }
}

TEST(DIBSection, CreateFromInfoFillsThePixelsAndTheImageSize)
{
    InfoFixture f(240, 320, 16);
    std::vector<BYTE> bits(153600);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<BYTE>(i * 7);
    CDIBSection dib;
    ASSERT_TRUE(dib.CreateFromInfo(f.info(), bits.data(), bits.size()));
    EXPECT_EQ(153600u, dib.Header().biSizeImage) << "a zero size is computed";
    EXPECT_EQ(0, std::memcmp(bits.data(), dib.Bits(), bits.size()));

    // A non-zero size smaller than the section is refused: pixels fill the whole section or
    // no section is made, so a few bytes cannot stand for a large bitmap.
    InfoFixture g(240, 320, 16, BI_RGB, 0, 1000);
    std::vector<BYTE> source(153600, 0x5A);
    EXPECT_FALSE(dib.CreateFromInfo(g.info(), source.data(), source.size()));
    EXPECT_EQ(nullptr, dib.Bitmap());
}

TEST(DIBSection, CreateFromInfoRefusesHeadersThatOverrunSectionOrSource)
{
    std::vector<BYTE> bits(2 * 153600);
    struct Row {
        const char* what;
        InfoFixture info;
        size_t available;
        bool accepted;
    } rows[] = {
        {"size image larger than the section", InfoFixture(240, 320, 16, BI_RGB, 0, 153601), bits.size(), false},
        {"source shorter than the size image", InfoFixture(240, 320, 16), 153599, false},
        {"top-down with a zero size", InfoFixture(240, -320, 16), bits.size(), false},
        {"top-down with an explicit size", InfoFixture(240, -320, 16, BI_RGB, 0, 153600), bits.size(), false},
        {"zero width", InfoFixture(0, 320, 16), bits.size(), false},
        {"width that overflows the stride", InfoFixture(0x7FFFFFFF, 2, 16), bits.size(), false},
    };
    for (const Row& r : rows) {
        CDIBSection dib;
        ASSERT_TRUE(dib.Create(4, 4, 16));
        EXPECT_EQ(r.accepted, dib.CreateFromInfo(r.info.info(), bits.data(), r.available) != FALSE) << r.what;
        EXPECT_EQ(r.accepted, dib.Bitmap() != nullptr) << r.what;
        if (!r.accepted) {
            EXPECT_EQ(nullptr, dib.Bits()) << r.what;
            EXPECT_EQ(0, dib.Header().biSize) << r.what << ": a refused header leaves the holder empty";
        }
    }
}

// Headers that GDI reads by other rules than a 40-byte BITMAPINFOHEADER: a 12-byte core header
// whose 16-bit size words make a 1 x 1 section while the long fields announce 200000 bytes,
// and a huge biSize, which gets a bitmap with no pixel memory. Neither may be copied into.
TEST(DIBSection, CreateFromInfoRefusesHeadersThatAreNotPlain)
{
    std::vector<BYTE> bits(200000, 0x77);
    InfoFixture core(0x00010001, 0x00010001, 1, BI_RGB, 0, 200000);
    core.block.bmiHeader.biSize = 12;
    InfoFixture huge(16, 16, 8);
    huge.block.bmiHeader.biSize = 0x7FFFFFF0;
    InfoFixture planes(16, 16, 16);
    planes.block.bmiHeader.biPlanes = 2;
    const InfoFixture* rows[] = {&core, &huge, &planes};
    for (const InfoFixture* f : rows) {
        CDIBSection dib;
        ASSERT_TRUE(dib.Create(4, 4, 16));
        EXPECT_FALSE(dib.CreateFromInfo(f->info(), bits.data(), bits.size())) << f->block.bmiHeader.biSize;
        EXPECT_EQ(nullptr, dib.Bitmap());
        EXPECT_FALSE(dib.CreateFromInfo(f->info(), nullptr, 0)) << f->block.bmiHeader.biSize;
    }
}

// Without bits nothing is copied, but the header still must describe a section: a top-down
// size with biSizeImage 0 would leave a negative image size in the header, which the device
// copies that many bytes by.
TEST(DIBSection, CreateFromInfoWithoutBitsRefusesTopDownSizes)
{
    const InfoFixture rows[] = {InfoFixture(240, -320, 16), InfoFixture(240, -320, 16, BI_RGB, 0, 153600),
                                InfoFixture(-240, 320, 16)};
    for (const InfoFixture& f : rows) {
        CDIBSection dib;
        EXPECT_FALSE(dib.CreateFromInfo(f.info(), nullptr, 0)) << f.block.bmiHeader.biHeight;
        EXPECT_EQ(nullptr, dib.Bitmap());
        EXPECT_EQ(0u, dib.Header().biSizeImage);
    }
}

// The section GDI made holds at least the image the header gives, whatever path made it.
TEST(DIBSection, SectionsHoldTheirWholeImage)
{
    CDIBSection dib;
    const int sizes[][3] = {{240, 320, 16}, {241, 320, 16}, {1, 1, 1}, {7, 3, 24}, {33, 5, 8}};
    for (const auto& s : sizes) {
        ASSERT_TRUE(dib.Create(s[0], s[1], s[2]));
        DIBSECTION ds = {};
        ASSERT_EQ(static_cast<int>(sizeof(ds)), ::GetObjectW(dib.Bitmap(), sizeof(ds), &ds));
        EXPECT_EQ(ds.dsBm.bmBits, dib.Bits());
        EXPECT_GE(static_cast<DWORD>(ds.dsBm.bmWidthBytes * ds.dsBm.bmHeight), dib.Header().biSizeImage) << s[0];
    }
    const int refused[][3] = {{0, 320, 16}, {240, 0, 16}, {240, -320, 16},
                              {-1, 5, 16},  {16, 16, 7},  {0x7FFFFFFF, 2, 16}};
    for (const auto& s : refused) {
        EXPECT_FALSE(dib.Create(s[0], s[1], s[2])) << s[0] << " x " << s[1] << " x " << s[2];
        EXPECT_EQ(nullptr, dib.Bitmap());
        EXPECT_EQ(nullptr, dib.Bits());
    }
}

TEST(DIBSection, SwapExchangesSections)
{
    CDIBSection a, b;
    ASSERT_TRUE(a.Create(8, 4, 16));
    const HBITMAP first = a.Bitmap();
    BYTE* const firstBits = a.Bits();
    a.Swap(b);
    EXPECT_EQ(nullptr, a.Bitmap());
    EXPECT_EQ(0, a.Width());
    EXPECT_EQ(first, b.Bitmap());
    EXPECT_EQ(firstBits, b.Bits());
    EXPECT_EQ(8, b.Width());
    EXPECT_EQ(64u, b.Header().biSizeImage);
}

TEST(DIBSection, NullInfoAndNullBits)
{
    CDIBSection dib;
    ASSERT_TRUE(dib.Create(4, 4, 16));
    EXPECT_FALSE(dib.CreateFromInfo(nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, dib.Bitmap());

    InfoFixture f(4, 4, 16);
    EXPECT_TRUE(dib.CreateFromInfo(f.info(), nullptr, 0));
    EXPECT_NE(nullptr, dib.Bitmap());
    EXPECT_EQ(32u, dib.Header().biSizeImage);
}

TEST(DIBSection, SectionsAreDeletedWhenReplacedClearedOrDestroyed)
{
    const int before = GdiObjects();
    {
        CDIBSection dib;
        dib.Clear(); // clearing an empty holder does nothing
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(dib.Create(32 + i % 3, 16, 16));
            InfoFixture f(16, 16, 16);
            ASSERT_TRUE(dib.CreateFromInfo(f.info(), nullptr, 0));
        }
        EXPECT_EQ(before + 1, GdiObjects()) << "one section held at a time";
        const HBITMAP held = dib.Bitmap();
        dib.Clear();
        EXPECT_EQ(before, GdiObjects());
        EXPECT_EQ(nullptr, dib.Bitmap());
        EXPECT_EQ(0u, GetObjectType(held)) << "the cleared section is gone";
        ASSERT_TRUE(dib.Create(16, 16, 16));
    }
    EXPECT_EQ(before, GdiObjects()) << "the destructor deletes the section";
}
