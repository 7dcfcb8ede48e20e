// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewHarness.h"

namespace {

// One mouse message to send. The position is in client coordinates and signed, since a point left
// of or above the view is a case of its own.
struct Action {
    UINT msg;
    WPARAM wParam;
    int x, y;
};

// Fetches are counted per forwarded message, not per record: a double click yields four records
// but one fetch.
struct Expected {
    std::vector<std::vector<uint8_t>> records; // in the order they went out
    size_t fetches;
};

// Writes must alternate as CMD_INPUT + record ... then CMD_SCREEN after each forwarded message;
// this checks the records byte for byte and counts the requests.
void ExpectSent(const AnsweringStream& stream, const Expected& expected, const std::string& what)
{
    const std::vector<SentCommand> sent = SentCommands(stream);
    std::vector<std::vector<uint8_t>> records;
    for (const SentCommand& c : sent) {
        // A write cut short shows up as Other, so a torn command fails here even if the whole
        // records match.
        EXPECT_NE(c.kind, SentCommand::Other) << what << ": a write that is no whole command";
        EXPECT_NE(c.kind, SentCommand::Close) << what;
        if (c.kind == SentCommand::Input)
            records.push_back(c.record);
    }
    EXPECT_EQ(records, expected.records) << what;
    EXPECT_EQ(CountOf(sent, SentCommand::Screen), expected.fetches) << what;
    // The last command can be looked at only if something was sent; a move without the button
    // expects no writes at all.
    if (!sent.empty() && expected.fetches > 0) {
        EXPECT_EQ(sent.back().kind, SentCommand::Screen) << what << ": the fetch follows the event";
    }
}

// DRAG_PRESS joins the bits of the other two: 0x8001 | 0x8002 = 0x8003. It is expected when a move
// with the button held arrives without an earlier press.
constexpr uint32_t PRESS = 0x8002, RELEASE = 0x8004, DRAG = 0x8001, DRAG_PRESS = 0x8003;

} // namespace

// Positions are scaled by 65536 over the frame size after adding the scroll offset, so x = 10 in a
// 240-pixel frame gives 2730. In the full double click, the first press and release send one
// record each, the double-click message sends press, release, press, release, and the final
// button-up sends one more release: 7 records and 4 fetches.
TEST(InputForwarding, MouseActionsBecomeRecords)
{
    struct Case {
        const char* name;
        int frameW, frameH;
        int clientW, clientH;
        POINT scroll;
        std::vector<Action> actions;
        Expected expected;
        // The view's own idea of the button after the last action. It is false right after a
        // double-click message, even with no button-up behind it, because the four records already
        // end in a release.
        bool buttonDownAfter;
    } cases[] = {
        {"press at the centre", 240, 320, 240, 320, {0, 0}, {{WM_LBUTTONDOWN, MK_LBUTTON, 120, 160}},
         {{MouseBytes(32768, 32768, PRESS)}, 1}, true},
        {"press at the last pixel", 240, 320, 240, 320, {0, 0}, {{WM_LBUTTONDOWN, MK_LBUTTON, 239, 319}},
         {{MouseBytes(65262, 65331, PRESS)}, 1}, true},
        {"press right of the frame", 240, 320, 400, 320, {0, 0}, {{WM_LBUTTONDOWN, MK_LBUTTON, 300, 0}},
         {{MouseBytes(81920, 0, PRESS)}, 1}, true},
        {"press while scrolled down", 240, 480, 300, 200, {0, 100}, {{WM_LBUTTONDOWN, MK_LBUTTON, 0, 0}},
         {{MouseBytes(0, 13653, PRESS)}, 1}, true},
        {"press and release", 240, 320, 240, 320, {0, 0},
         {{WM_LBUTTONDOWN, MK_LBUTTON, 10, 20}, {WM_LBUTTONUP, 0, 10, 20}},
         {{MouseBytes(2730, 4096, PRESS), MouseBytes(2730, 4096, RELEASE)}, 2}, false},
        {"move without the button", 240, 320, 240, 320, {0, 0}, {{WM_MOUSEMOVE, 0, 50, 50}}, {{}, 0}, false},
        {"drag that starts outside", 240, 320, 240, 320, {0, 0},
         {{WM_MOUSEMOVE, MK_LBUTTON, 24, 32}, {WM_MOUSEMOVE, MK_LBUTTON, 48, 64}},
         {{MouseBytes(6553, 6553, DRAG_PRESS), MouseBytes(13107, 13107, DRAG)}, 2}, true},
        {"press then drag", 240, 320, 240, 320, {0, 0},
         {{WM_LBUTTONDOWN, MK_LBUTTON, 0, 0}, {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 120, 0}},
         {{MouseBytes(0, 0, PRESS), MouseBytes(32768, 0, DRAG)}, 2}, true},
        {"double click", 240, 320, 240, 320, {0, 0},
         {{WM_LBUTTONDOWN, MK_LBUTTON, 120, 160},
          {WM_LBUTTONUP, 0, 120, 160},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, 120, 160},
          {WM_LBUTTONUP, 0, 120, 160}},
         {{MouseBytes(32768, 32768, PRESS), MouseBytes(32768, 32768, RELEASE), MouseBytes(32768, 32768, PRESS),
           MouseBytes(32768, 32768, RELEASE), MouseBytes(32768, 32768, PRESS), MouseBytes(32768, 32768, RELEASE),
           MouseBytes(32768, 32768, RELEASE)},
          4},
         false},
        {"press while scrolled right and down", 480, 480, 200, 200, {100, 60}, {{WM_LBUTTONDOWN, MK_LBUTTON, 20, 30}},
         {{MouseBytes(16384, 12288, PRESS)}, 1}, true},
        {"double click without a release after it", 240, 320, 240, 320, {0, 0},
         {{WM_LBUTTONDBLCLK, MK_LBUTTON, 120, 160}},
         {{MouseBytes(32768, 32768, PRESS), MouseBytes(32768, 32768, RELEASE), MouseBytes(32768, 32768, PRESS),
           MouseBytes(32768, 32768, RELEASE)},
          1},
         false},
        {"left of and above the view", 240, 320, 240, 320, {0, 0}, {{WM_LBUTTONDOWN, MK_LBUTTON, -24, -1}},
         {{MouseBytes(-6553, -204, PRESS)}, 1}, true},
    };

    for (const Case& c : cases) {
        HostedView hosted(c.clientW, c.clientH);
        AnsweringStream stream;
        hosted.Attach(stream);
        hosted.ShowFrame(stream, c.frameW, c.frameH);
        // Mouse input is dropped while there is no frame, so a frame that failed to arrive would
        // otherwise look like a forwarding error.
        ASSERT_EQ(hosted.view.FrameWidth(), c.frameW) << c.name;
        if (c.scroll.x != 0 || c.scroll.y != 0) {
            hosted.view.SetScrollOffset(c.scroll.x, c.scroll.y);
            // The offset is read back because the expected records are worked out from it; if the
            // view had settled on another one, the comparison below would mislead.
            POINT offset = {};
            hosted.view.GetScrollOffset(offset);
            ASSERT_EQ(offset.x, c.scroll.x) << c.name;
            ASSERT_EQ(offset.y, c.scroll.y) << c.name;
        }
        for (const Action& a : c.actions)
            EXPECT_EQ(hosted.Send(a.msg, a.wParam, a.x, a.y), 0) << c.name;
        ExpectSent(stream, c.expected, c.name);
        EXPECT_EQ(hosted.view.IsLButtonDown(), c.buttonDownAfter) << c.name;
    }
}

// F11 and F12 go out as 0x5C and 0x5B, other keys keep their code, and the second value is 0 for
// down and 2 for up. The 0x10041 case shows that bit 16 of the key value is dropped, leaving 0x41.
TEST(InputForwarding, KeysBecomeRecordsWithHardwareKeysMapped)
{
    struct Case {
        UINT msg;
        WPARAM key;
        std::vector<uint8_t> record;
    } cases[] = {
        {WM_KEYDOWN, VK_F11, KeyBytes(0x5C, 0)}, {WM_KEYUP, VK_F11, KeyBytes(0x5C, 2)},
        {WM_KEYDOWN, VK_F12, KeyBytes(0x5B, 0)}, {WM_KEYUP, VK_F12, KeyBytes(0x5B, 2)},
        {WM_KEYDOWN, 'A', KeyBytes(0x41, 0)},    {WM_KEYUP, VK_RETURN, KeyBytes(VK_RETURN, 2)},
        {WM_KEYDOWN, VK_LEFT, KeyBytes(VK_LEFT, 0)}, {WM_KEYDOWN, 0x10041, KeyBytes(0x41, 0)},
    };
    for (const Case& c : cases) {
        HostedView hosted;
        AnsweringStream stream;
        hosted.Attach(stream);
        // Every case uses the same lParam, so the difference between down and up in the record has
        // to come from the message itself.
        EXPECT_EQ(SendMessageW(hosted.view.m_hWnd, c.msg, c.key, 0x001E0001), 0);
        ExpectSent(stream, {{c.record}, 1}, "key " + std::to_string(c.key));
    }
}

TEST(InputForwarding, KeysNeedNoFrameButMouseInputBeforeTheFirstFrameIsDropped)
{
    HostedView hosted;
    AnsweringStream stream;
    hosted.Attach(stream);
    // A width of 0 means no frame yet, which leaves nothing to scale a mouse position against.
    // Keys carry no position and so can be sent.
    ASSERT_EQ(hosted.view.FrameWidth(), 0);

    hosted.Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    hosted.Send(WM_MOUSEMOVE, MK_LBUTTON, 20, 20);
    hosted.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 20, 20);
    hosted.Send(WM_LBUTTONUP, 0, 20, 20);
    EXPECT_TRUE(stream.writes.empty());
    // A dropped press must not be remembered, or the view would believe in a press that the device
    // never got.
    EXPECT_FALSE(hosted.view.IsLButtonDown());

    SendMessageW(hosted.view.m_hWnd, WM_KEYDOWN, 'Q', 0);
    ExpectSent(stream, {{KeyBytes('Q', 0)}, 1}, "key before the first frame");
}

TEST(InputForwarding, NotConnectedWritesNothingAndKeepsTheButtonState)
{
    HostedView hosted;
    AnsweringStream stream;
    hosted.Attach(stream);
    hosted.ShowFrame(stream, 240, 320);
    hosted.Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    ASSERT_TRUE(hosted.view.IsLButtonDown());
    stream.writes.clear();

    hosted.Detach(); // the stream is still alive: only the view's state stops the writes
    hosted.Send(WM_LBUTTONUP, 0, 5, 5);
    hosted.Send(WM_MOUSEMOVE, MK_LBUTTON, 6, 6);
    hosted.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 6, 6);
    SendMessageW(hosted.view.m_hWnd, WM_KEYDOWN, 'A', 0);
    SendMessageW(hosted.view.m_hWnd, WM_KEYUP, 'A', 0);
    EXPECT_TRUE(stream.writes.empty());
    EXPECT_TRUE(hosted.view.IsLButtonDown());

    const WireInputRecord record = {};
    EXPECT_FALSE(hosted.view.SendInputRecord(record));
    EXPECT_TRUE(stream.writes.empty());
}

// Faults by the index of the write call after the frame has been shown: 0 is the command
// word of the first event, 1 its record, 2 the fetch request (or the next command word).
TEST(InputForwarding, WriteFailuresAbandonTheEventWithoutFetching)
{
    // The second number of a fault is how many bytes are left out: {S_OK, 1} on a command word
    // lets 3 of its 4 bytes through. In a double click the even calls 0 to 6 are command words and
    // the odd ones records, so a fault at call 4 allows 5 calls and 2 whole records, and one at
    // call 7 allows 8 calls and 3 whole records.
    struct Case {
        const char* name;
        UINT msg;
        size_t faultAt;
        ScriptedStream::Fault fault;
        size_t writesMade;   // write calls the event makes
        size_t recordsWhole; // records that went out after a whole command word
    } cases[] = {
        {"command word written short", WM_LBUTTONDOWN, 0, {S_OK, 1}, 1, 0},
        {"command word fails", WM_KEYDOWN, 0, {E_FAIL, -1}, 1, 0},
        {"record written short", WM_LBUTTONDOWN, 1, {S_OK, 4}, 2, 0},
        {"record write fails", WM_KEYUP, 1, {E_FAIL, -1}, 2, 0},
        {"double click: third command word fails", WM_LBUTTONDBLCLK, 4, {E_FAIL, -1}, 5, 2},
        {"double click: last record short", WM_LBUTTONDBLCLK, 7, {S_OK, 27}, 8, 3},
    };
    for (const Case& c : cases) {
        HostedView hosted;
        AnsweringStream stream;
        hosted.Attach(stream);
        hosted.ShowFrame(stream, 240, 320);
        const size_t before = stream.writeCalls;
        // Fault positions count all write calls on the stream, including those made while the
        // frame was shown, so the case's index is added to the count so far.
        stream.writeFaults.push_back({before + c.faultAt, c.fault});

        // The key cases pass through here as well; for them MK_LBUTTON, which is 1, simply serves
        // as the key code.
        EXPECT_EQ(hosted.Send(c.msg, MK_LBUTTON, 1, 1), 0) << c.name;
        EXPECT_EQ(stream.writeCalls - before, c.writesMade) << c.name;
        const std::vector<SentCommand> sent = SentCommands(stream);
        EXPECT_EQ(CountOf(sent, SentCommand::Screen), 0u) << c.name;
        EXPECT_EQ(CountOf(sent, SentCommand::Input), c.recordsWhole) << c.name;
        // A failed write costs only this event. Dropping the connection is not the input path's
        // decision.
        EXPECT_TRUE(hosted.view.IsConnected()) << c.name << ": the connection stays open";
    }
}

TEST(InputForwarding, ACommandWordCutToThreeBytesSendsNothingMore)
{
    HostedView hosted;
    AnsweringStream stream;
    hosted.Attach(stream);
    hosted.ShowFrame(stream, 240, 320);
    // The index equals the number of calls already made, so the fault hits the very next write.
    stream.writeFaults.push_back({stream.writeCalls, {S_OK, 1}});

    EXPECT_EQ(hosted.Send(WM_LBUTTONDOWN, MK_LBUTTON, 120, 160), 0);
    ASSERT_EQ(stream.writes.size(), 1u);
    // The word goes out low byte first and loses its last byte. Neither the rest of it nor the
    // record may follow, so this is the only write.
    EXPECT_EQ(stream.writes[0], (std::vector<uint8_t>{0xE9, 0x03, 0x00}));
    EXPECT_EQ(stream.readPos, stream.input.size()) << "nothing was read: no fetch";
}
// clang-format on
