#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardReader.h"
#include "GdiCount.h"
#include "ViewHarness.h"

namespace {

// Subtracting from 0x7FFF flips all 15 colour bits, so 0x0C63 becomes 0x739C. No 15-bit value
// equals its own complement, so every pixel differs from the first pattern and a stale picture
// cannot pass.
uint16_t OtherPattern(int x, int y)
{
    return static_cast<uint16_t>(0x7FFF - PatternPixel(x, y));
}

void ExpectPicture(const ClipboardPicture& picture, int width, int height, const PixelFn& pixel,
                   const std::string& what)
{
    ASSERT_EQ(picture.exitCode, 0) << what;
    ASSERT_EQ(picture.width, width) << what;
    ASSERT_EQ(picture.height, height) << what;
    // Has to hold before the loops, which index the picture by the expected width and height.
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(width) * height) << what;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!SameColour(picture.At(x, y), Rgb555To888(pixel(x, y)))) {
                // Only the first wrong pixel is printed; the total is reported once after the
                // loops, so a wholly wrong picture does not flood the log.
                if (wrong++ == 0)
                    ADD_FAILURE() << what << ": first wrong pixel at " << x << "," << y << std::hex << ": 0x"
                                  << picture.At(x, y) << " instead of 0x" << Rgb555To888(pixel(x, y));
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

void PutText(HWND owner, const wchar_t* text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // The terminating zero is stored too: L"kept" takes 5 characters, 10 bytes.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    // From here the system owns the block, so it is not freed in this function.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

std::wstring TextOnClipboard()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"<not opened>";
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        // The text is copied while the block is locked and the clipboard open, because the handle
        // belongs to the clipboard. With no text there the result stays empty, which differs from
        // the marker for a failed open.
        text = static_cast<const wchar_t*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// The clipboard still owns the returned bitmap, so callers compare the handle but must not delete
// it. Null means either no bitmap or a clipboard that could not be opened.
HBITMAP BitmapOnClipboard()
{
    if (!OpenClipboard(nullptr))
        return nullptr;
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    CloseClipboard();
    return bitmap;
}

// A bitmap can be selected into one context at a time: the frame selects into a fresh one
// only if the copy gave it back before deleting its own.
bool FrameSelectable(const CQuorvantView& view)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, view.Frame().Bitmap());
    const bool ok = old != nullptr && old != HGDI_ERROR;
    if (ok)
        SelectObject(dc, old);
    DeleteDC(dc);
    return ok;
}

// Holds every GDI handle that is left until it ends, and gives them back one at a time.
class GdiHandleHoard {
public:
    GdiHandleHoard()
    {
        // Above the most handles any process can have, so the loop ends on a refusal.
        while (m_held.size() < 0x20000) {
            const HBITMAP one = CreateBitmap(1, 1, 1, 1, nullptr);
            if (one == nullptr) {
                m_exhausted = true;
                break;
            }
            m_held.push_back(one);
        }
    }
    ~GdiHandleHoard()
    {
        while (GiveBackOne()) {
        }
    }
    GdiHandleHoard(const GdiHandleHoard&) = delete;
    GdiHandleHoard& operator=(const GdiHandleHoard&) = delete;

    bool Exhausted() const { return m_exhausted; }
    bool GiveBackOne()
    {
        if (m_held.empty())
            return false;
        DeleteObject(m_held.back());
        m_held.pop_back();
        return true;
    }

private:
    std::vector<HBITMAP> m_held;
    bool m_exhausted = false;
};

} // namespace

TEST(Clipboard, AnotherProcessReadsTheWholeFrameWhereverTheViewIsScrolled)
{
    struct Case {
        const char* name;
        int clientW, clientH;
        bool scrollToEnd;
    } cases[] = {
        {"frame fits the view", 300, 400, false},
        {"scrolled to the bottom right", 120, 100, true},
    };
    for (const Case& c : cases) {
        HostedView hosted(c.clientW, c.clientH);
        AnsweringStream stream;
        hosted.Attach(stream);
        hosted.ShowFrame(stream, 240, 320);
        if (c.scrollToEnd) {
            // Asks for far more than the frame's 240 by 320, to end up at the far corner. The
            // checks below need only a move on both axes; without one this case would repeat the
            // unscrolled one.
            hosted.view.SetScrollOffset(10000, 10000);
            POINT offset = {};
            hosted.view.GetScrollOffset(offset);
            ASSERT_GT(offset.x, 0) << c.name;
            ASSERT_GT(offset.y, 0) << c.name;
        }
        hosted.view.CopyToClipboard();
        EXPECT_EQ(GetOpenClipboardWindow(), nullptr) << c.name << ": the clipboard is closed again";
        EXPECT_TRUE(stream.writes.empty()) << c.name << ": copying sends nothing to the device";
        // Another process can open the clipboard only after the copy has closed it, so this read
        // also depends on that.
        ExpectPicture(ReadClipboardElsewhere(), 240, 320, PatternPixel, c.name);
        EXPECT_TRUE(FrameSelectable(hosted.view)) << c.name;
    }
}

// A view showing a frame, and text that another window put on the clipboard before.
class ClipboardHoldingText : public ::testing::Test {
protected:
    void SetUp() override
    {
        hosted.Attach(stream);
        hosted.ShowFrame(stream, 240, 320);
        // Passing the host window makes it the clipboard owner, so a later change of owner to the
        // view can be seen.
        PutText(hosted.host(), L"kept");
    }

    HostedView hosted;
    AnsweringStream stream;
};

// The copy empties the clipboard first: what was there goes, and the view's window becomes
// the owner.
TEST_F(ClipboardHoldingText, ACopyReplacesItAndTheViewOwnsTheClipboard)
{
    ASSERT_EQ(GetClipboardOwner(), hosted.host());

    hosted.view.CopyToClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "the text put there before is still there";
    EXPECT_EQ(GetClipboardOwner(), hosted.view.m_hWnd);
    ExpectPicture(ReadClipboardElsewhere(), 240, 320, PatternPixel, "after text");
}

TEST(Clipboard, EachCopyMakesANewBitmapAndTheOldOneIsNotKept)
{
    HostedView hosted;
    AnsweringStream stream;
    hosted.Attach(stream);
    hosted.ShowFrame(stream, 240, 320);
    hosted.view.CopyToClipboard();
    const HBITMAP first = BitmapOnClipboard();
    ASSERT_NE(first, nullptr);
    // The baseline already includes the one bitmap on the clipboard. Each later copy must free as
    // many objects as it makes for the count to stay level.
    const int objectsAfterFirst = LiveGdiObjects();

    hosted.ShowFrame(stream, 240, 320, OtherPattern);
    hosted.view.CopyToClipboard();
    const HBITMAP second = BitmapOnClipboard();
    ASSERT_NE(second, nullptr);
    // Only the handle values are compared. The first bitmap went when the clipboard was emptied
    // for the second copy, so it must not be used here.
    EXPECT_NE(second, first);
    ExpectPicture(ReadClipboardElsewhere(), 240, 320, OtherPattern, "second copy");

    for (int i = 0; i < 5; ++i)
        hosted.view.CopyToClipboard();
    EXPECT_EQ(LiveGdiObjects(), objectsAfterFirst) << "copies leave one bitmap on the clipboard and nothing else";
    EXPECT_TRUE(FrameSelectable(hosted.view));
}

TEST(Clipboard, WithoutAFrameTheClipboardKeepsItsContents)
{
    HostedView hosted;
    PutText(hosted.host(), L"kept");
    hosted.view.CopyToClipboard();
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    EXPECT_EQ(TextOnClipboard(), L"kept");
    EXPECT_EQ(BitmapOnClipboard(), nullptr);
}

// A copy that cannot make one of its contexts or its bitmap must leave the clipboard as it
// was, closed, with nothing left behind. With no GDI handle free, and then one more free at a
// time, the copy fails at each of them in turn until it has room for all.
TEST_F(ClipboardHoldingText, ACopyWithoutRoomForItsObjectsLeavesTheClipboardAsItWas)
{
    int failedCopies = 0;
    bool copied = false;
    {
        GdiHandleHoard hoard;
        ASSERT_TRUE(hoard.Exhausted()) << "test setup: GDI refuses a handle at some count";
        for (int freeHandles = 0; freeHandles <= 16 && !copied; ++freeHandles) {
            const int objectsBefore = LiveGdiObjects();
            hosted.view.CopyToClipboard();
            EXPECT_EQ(GetOpenClipboardWindow(), nullptr) << freeHandles << " free";
            copied = BitmapOnClipboard() != nullptr;
            if (!copied) {
                ++failedCopies;
                EXPECT_EQ(TextOnClipboard(), L"kept") << freeHandles << " free";
                EXPECT_EQ(LiveGdiObjects(), objectsBefore) << freeHandles << " free: a failed copy left an object";
            }
            hoard.GiveBackOne();
        }
    }
    EXPECT_TRUE(copied) << "with room for its objects the copy succeeds";
    EXPECT_GE(failedCopies, 3) << "the two memory contexts and the bitmap need a handle each";
    EXPECT_TRUE(FrameSelectable(hosted.view));
}
