// The input records' wire form and the command that carries one, on a scripted stream with no
// window: every byte that crosses, and what each failed or short write gives.
// The tables here are laid out by hand.
// clang-format off
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "InputRecord.h"
#include "ScriptedStream.h"

namespace {

// Writes with these indices succeed with S_FALSE instead of S_OK, so a result that should be
// the write's own success code shows whether it is passed on.
class SuccessCodeStream : public ScriptedStream {
public:
    std::set<size_t> falseWrites;

    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override
    {
        const size_t index = writeCalls;
        const HRESULT hr = ScriptedStream::Write(buffer, cb, done);
        return SUCCEEDED(hr) && falseWrites.count(index) != 0 ? S_FALSE : hr;
    }
};

const std::vector<uint8_t> INPUT_WORD = {0xE9, 0x03, 0x00, 0x00}; // CMD_INPUT, 1001

std::vector<uint8_t> Command(std::vector<uint8_t> record)
{
    std::vector<uint8_t> bytes = INPUT_WORD;
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

} // namespace

TEST(InputRecord, EachRecordCrossesByteForByteAfterItsCommandWord)
{
    struct Row {
        const char* name;
        WireInputRecord record;
        std::vector<uint8_t> bytes; // the 28 after CMD_INPUT
    } rows[] = {
        {"press at the centre of 240x320", MouseRecord(120, 160, 240, 320, MOUSE_PRESS),
         {0x00, 0x00, 0x00, 0x00,  0x00, 0x80, 0x00, 0x00,  0x00, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x02, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"release at the last pixel", MouseRecord(239, 319, 240, 320, MOUSE_RELEASE),
         {0x00, 0x00, 0x00, 0x00,  0xEE, 0xFE, 0x00, 0x00,  0x33, 0xFF, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x04, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"drag right of the frame, sent unchanged", MouseRecord(300, 0, 240, 320, MOUSE_DRAG),
         {0x00, 0x00, 0x00, 0x00,  0x00, 0x40, 0x01, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x01, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"drag press left of and above the frame", MouseRecord(-24, -1, 240, 320, MOUSE_DRAG_PRESS),
         {0x00, 0x00, 0x00, 0x00,  0x67, 0xE6, 0xFF, 0xFF,  0x34, 0xFF, 0xFF, 0xFF,  0x00, 0x00, 0x00, 0x00,
          0x03, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"key down", KeyRecord(0x5C, false),
         {0x01, 0x00, 0x00, 0x00,  0x5C, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"key up", KeyRecord(0x41, true),
         {0x01, 0x00, 0x00, 0x00,  0x41, 0x00, 0x00, 0x00,  0x02, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
        {"the highest key code", KeyRecord(0xFFFF, true),
         {0x01, 0x00, 0x00, 0x00,  0xFF, 0xFF, 0x00, 0x00,  0x02, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(28u, row.bytes.size()) << "test table";
        ScriptedStream stream;
        EXPECT_EQ(S_OK, WriteInput(&stream, row.record));
        ASSERT_EQ(2u, stream.writes.size()) << "the word and the record, one Write each";
        EXPECT_EQ(INPUT_WORD, stream.writes[0]);
        EXPECT_EQ(row.bytes, stream.writes[1]);
        EXPECT_EQ(0u, stream.readCalls);
    }
}

TEST(InputRecord, TheFramePixelIsNormalisedToTheDeviceSpan)
{
    struct Case {
        const char* name;
        LONG x, y, frameW, frameH;
        int32_t dx, dy;
    } cases[] = {
        {"centre", 120, 160, 240, 320, 32768, 32768},
        {"last pixel", 239, 319, 240, 320, 65262, 65331},
        {"origin", 0, 0, 240, 320, 0, 0},
        {"a third of a tall frame", 0, 100, 240, 480, 0, 13653},
        {"a quarter of a square frame", 120, 90, 480, 480, 16384, 12288},
        {"right of the frame", 300, 0, 240, 320, 81920, 0},
        {"left of and above the frame", -24, -1, 240, 320, -6553, -204},
        {"rotated frame", 319, 239, 320, 240, 65331, 65262},
        {"the largest frame's last pixel", 4095, 4095, 4096, 4096, 65520, 65520},
    };
    for (const Case& c : cases) {
        const WireInputRecord r = MouseRecord(c.x, c.y, c.frameW, c.frameH, MOUSE_PRESS);
        EXPECT_EQ(r.mi.dx, c.dx) << c.name;
        EXPECT_EQ(r.mi.dy, c.dy) << c.name;
    }
}

// Faults by write index: 0 is the command word, 1 the record.
TEST(InputRecord, AWriteCountsOnlyWhenItSucceededWhole)
{
    const HRESULT broken = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
    const WireInputRecord record = KeyRecord('A', false);
    const std::vector<uint8_t> whole = Command({0x01, 0x00, 0x00, 0x00,  0x41, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00});
    struct Row {
        const char* name;
        std::vector<std::pair<size_t, ScriptedStream::Fault>> faults;
        std::set<size_t> falseWrites;
        HRESULT hr;
        size_t writeCalls;
        size_t bytesWritten;
    } rows[] = {
        {"both whole", {}, {}, S_OK, 2, 32},
        {"the record's own success code", {}, {1}, S_FALSE, 2, 32},
        {"command word fails: its error, no record", {{0, {broken, -1}}}, {}, broken, 1, 0},
        {"command word short: no record", {{0, {S_OK, 1}}}, {}, E_FAIL, 1, 3},
        {"command word short with a success code", {{0, {S_OK, 4}}}, {0}, E_FAIL, 1, 0},
        {"record fails: its error, not E_FAIL", {{1, {broken, -1}}}, {}, broken, 2, 4},
        {"record short", {{1, {S_OK, 1}}}, {}, E_FAIL, 2, 31},
        {"record not written at all", {{1, {S_OK, 28}}}, {}, E_FAIL, 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SuccessCodeStream stream;
        stream.writeFaults = row.faults;
        stream.falseWrites = row.falseWrites;
        EXPECT_EQ(row.hr, WriteInput(&stream, record));
        EXPECT_EQ(row.writeCalls, stream.writeCalls);
        EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + row.bytesWritten), stream.written);
    }

    EXPECT_EQ(E_FAIL, WriteInput(nullptr, record)) << "no stream is no connection";
}
// clang-format on
