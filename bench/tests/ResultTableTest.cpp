/*
 * Checks the result table's two text forms: the tab-separated line, which must parse back to the
 * same row, and the Markdown report with its ratios and target verdicts. The tests start from one
 * sample row and change only the fields they are about. Its floors add up to 10 ms, so a time
 * divided by ten is its ratio. A value that was not measured is held as NaN and must stay so
 * through parsing, sums and ratios.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ResultTable.h"

using bench::ResultRow;

namespace {

ResultRow SampleRow()
{
    // The transfer and reply fields are left unset here, and other tests rely on these defaults
    // reading as not measured.
    ResultRow r;
    r.width = 240;
    r.height = 320;
    r.kind = "ui";
    r.frames = 60;
    r.captureMs = 1.25;
    r.compressMs = 3.5;
    r.fetchMs = 12.0;
    r.inputMs = 8.5;
    r.compressedBytes = 12345;
    r.floorScreenBlitMs = 1.0;
    r.floorPaintBlitMs = 0.5;
    r.floorCompressMs = 6.0;
    r.floorUncompressMs = 2.0;
    r.floorTransportMs = 0.5;
    r.shippedFetchMs = 12.5;
    return r;
}

} // namespace

TEST(ResultTable, LineRoundTripKeepsValuesAndNotMeasured)
{
    const ResultRow in = SampleRow();
    ResultRow out;
    ASSERT_TRUE(bench::ParseResultLine(bench::FormatResultLine(in), &out));
    EXPECT_EQ(out.width, 240);
    EXPECT_EQ(out.height, 320);
    EXPECT_EQ(out.kind, "ui");
    EXPECT_EQ(out.frames, 60);
    EXPECT_DOUBLE_EQ(out.captureMs, 1.25);
    EXPECT_DOUBLE_EQ(out.compressedBytes, 12345);
    EXPECT_DOUBLE_EQ(out.floorTransportMs, 0.5);
    EXPECT_TRUE(std::isnan(out.transferMs)); // never set: must not come back as a number
    EXPECT_TRUE(std::isnan(out.replyCoalescedMs));
}

TEST(ResultTable, MalformedLinesAreRefused)
{
    ResultRow out;
    const std::string good = bench::FormatResultLine(SampleRow());
    EXPECT_FALSE(bench::ParseResultLine(bench::ResultHeaderLine(), &out));
    // One column too many, and on the next line one too few: the column count must match exactly.
    EXPECT_FALSE(bench::ParseResultLine(good + "\t1.0", &out));
    EXPECT_FALSE(bench::ParseResultLine(good.substr(0, good.rfind('\t')), &out));
    std::string garbled = good;
    // The first 1.25 is the capture time. "1.2x" begins with a valid number, so a parser that
    // stopped at the x would wrongly accept it.
    garbled.replace(garbled.find("1.25"), 4, "1.2x");
    EXPECT_FALSE(bench::ParseResultLine(garbled, &out));
}

TEST(ResultTable, FloorSumAndRatioNeedEveryFloorTransportIncluded)
{
    ResultRow r = SampleRow();
    // 1.0 + 0.5 + 6.0 + 2.0 + 0.5 = 10.0, and the 12.0 ms fetch over that gives 1.2.
    EXPECT_DOUBLE_EQ(r.FloorSumMs(), 10.0);
    EXPECT_DOUBLE_EQ(ResultRow::Ratio(r.fetchMs, r.FloorSumMs()), 1.2);
    for (double ResultRow::*floor : {&ResultRow::floorPaintBlitMs, &ResultRow::floorTransportMs}) {
        ResultRow missing = r;
        missing.*floor = bench::kNotMeasured;
        EXPECT_TRUE(std::isnan(missing.FloorSumMs()));
    }
    r.floorPaintBlitMs = bench::kNotMeasured;
    EXPECT_TRUE(std::isnan(ResultRow::Ratio(r.fetchMs, r.FloorSumMs())));
    // A zero floor gives NaN rather than infinity.
    EXPECT_TRUE(std::isnan(ResultRow::Ratio(1.0, 0.0)));
}

TEST(ResultTable, MarkdownShowsRatiosTargetsAndGaps)
{
    ResultRow ui = SampleRow();
    ResultRow photo = SampleRow();
    photo.kind = "photo";
    photo.fetchMs = 15.0;
    photo.inputMs = 20.0; // only the 240x320 ui row is judged against the input target
    photo.floorCompressMs = bench::kNotMeasured;
    const std::string md = bench::FormatMarkdown({ui, photo});

    EXPECT_NE(md.find("| 240x320 | ui | 60 | 1.25 (not measured) | 3.50 |"), std::string::npos) << md;
    // The columns from 10.00 on are the floor sum, 12.0 / 10, the shipped fetch, and 12.5 / 10.
    EXPECT_NE(md.find("| 0.50 | 10.00 | 1.20x | 12.50 | 1.25x |"), std::string::npos) << md;
    EXPECT_NE(md.find("- 240x320 ui: 1.25x, target 1.30x: met"), std::string::npos) << md;
    EXPECT_EQ(md.find("- 240x320 photo:"), std::string::npos) << "no target at 240x320 photo\n" << md;
    EXPECT_NE(md.find("- 240x320 ui: input to painted frame 8.50 ms, under 10 ms"), std::string::npos) << md;
    EXPECT_EQ(md.find("20.00 ms"), std::string::npos) << md;
}

TEST(ResultTable, TargetsJudgeTheShippedChainPerSize)
{
    struct Case {
        int width, height;
        const char* kind;
        double shippedMs;
        const char* line;
    };
    // With a floor sum of 10 ms, 13.5 ms is 1.35x. The second case sits exactly on its target,
    // which counts as met. fetchMs stays at 12.0, so the third case misses only if shippedFetchMs
    // is the time judged.
    const Case cases[] = {
        {240, 320, "ui", 13.5, "- 240x320 ui: 1.35x, target 1.30x: missed"},
        {480, 640, "photo", 12.0, "- 480x640 photo: 1.20x, target 1.20x: met"},
        {800, 480, "blank", 12.1, "- 800x480 blank: 1.21x, target 1.20x: missed"},
        {800, 480, "ui", bench::kNotMeasured, "- 800x480 ui: not measured, target 1.20x: not measured"},
    };
    for (const Case& c : cases) {
        ResultRow r = SampleRow();
        r.width = c.width;
        r.height = c.height;
        r.kind = c.kind;
        r.shippedFetchMs = c.shippedMs;
        const std::string md = bench::FormatMarkdown({r});
        EXPECT_NE(md.find(c.line), std::string::npos) << md;
    }
}

TEST(ResultTable, CoalescingTableShowsWhatTheStepsCostAndWhatCoalescingSaves)
{
    ResultRow r = SampleRow();
    r.replyStepsMs = 0.9;
    r.replyCoalescedMs = 0.6;
    const std::string md = bench::FormatMarkdown({r});
    // 12357 is the 12345 compressed bytes plus 12, and the last column is 0.90 - 0.60 = 0.30.
    EXPECT_NE(md.find("| 240x320 | ui | 12357 | 0.50 | 0.90 | 0.60 | 0.30 |"), std::string::npos) << md;
}
