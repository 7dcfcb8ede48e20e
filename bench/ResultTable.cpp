/*
 * Keeps benchmark rows as lines of tab-separated text and turns them into a markdown report.
 * kNumericFields ties column names to ResultRow members and drives the header, the writer and the
 * parser, so the three agree on order. A missing measurement is NaN in memory, n/a in the file and
 * "not measured" in the report; arithmetic carries it along without special cases.
 * AppendResultFile adds a row per call, ReadResultFile collects them again, and FormatMarkdown
 * prints them in the order given.
 */
#include "ResultTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// Every numeric field, in file order. The file's header names are these keys.
struct NumericField {
    const char* key;
    // A pointer to member lets one loop read or write whichever field the entry names, as
    // row.*member.
    double ResultRow::*member;
};

// The parser goes by position and does not look at the header's names. Adding or removing an entry
// makes lines of the old length unreadable, while swapping two entries would put old values into
// the wrong fields without an error.
const NumericField kNumericFields[] = {
    {"capture_ms", &ResultRow::captureMs},
    {"capture_blit_ms", &ResultRow::captureBlitMs},
    {"compress_ms", &ResultRow::compressMs},
    {"transfer_ms", &ResultRow::transferMs},
    {"uncompress_ms", &ResultRow::uncompressMs},
    {"rebuild_ms", &ResultRow::rebuildMs},
    {"paint_ms", &ResultRow::paintMs},
    {"fetch_ms", &ResultRow::fetchMs},
    {"input_ms", &ResultRow::inputMs},
    {"inject_ms", &ResultRow::injectMs},
    {"input_travel_ms", &ResultRow::inputTravelMs},
    {"inject_travel_ms", &ResultRow::injectTravelMs},
    {"load_average", &ResultRow::loadAverage},
    {"compressed_bytes", &ResultRow::compressedBytes},
    {"shipped_fetch_ms", &ResultRow::shippedFetchMs},
    {"shipped_input_ms", &ResultRow::shippedInputMs},
    {"floor_screen_blit_ms", &ResultRow::floorScreenBlitMs},
    {"floor_paint_blit_ms", &ResultRow::floorPaintBlitMs},
    {"floor_compress_ms", &ResultRow::floorCompressMs},
    {"floor_uncompress_ms", &ResultRow::floorUncompressMs},
    {"floor_transport_ms", &ResultRow::floorTransportMs},
    {"reply_steps_ms", &ResultRow::replyStepsMs},
    {"reply_coalesced_ms", &ResultRow::replyCoalescedMs},
    {"cost_screen_metrics_ms", &ResultRow::costScreenMetricsMs},
    {"cost_capture_contexts_ms", &ResultRow::costCaptureContextsMs},
    {"cost_flush_after_blit_ms", &ResultRow::costFlushAfterBlitMs},
    {"cost_payload_layout_ms", &ResultRow::costPayloadLayoutMs},
    {"cost_dib_rebuild_ms", &ResultRow::costDibRebuildMs},
    {"cost_invalidate_update_ms", &ResultRow::costInvalidateUpdateMs},
    {"cost_paint_frame_ms", &ResultRow::costPaintFrameMs},
};

// Keeps empty fields, so the count is the number of tabs plus one: "a", tab, tab, "b" gives three
// fields, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Accepts n/a as NaN and otherwise a number that takes up the whole text. Empty text is refused
// here because strtod would quietly return 0 for it.
bool ParseNumber(const std::string& text, double* value)
{
    if (text == "n/a") {
        *value = kNotMeasured;
        return true;
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use; "1.5x" leaves end at the x and is
    // refused.
    return end != nullptr && *end == '\0';
}

bool ParseInt(const std::string& text, int* value)
{
    double d = 0;
    // NaN is tested before the cast, as converting it to int is undefined. "240" passes, while
    // "240.5" and "n/a" do not: sizes and frame counts must be present and whole.
    if (!ParseNumber(text, &d) || std::isnan(d) || d != static_cast<int>(d))
        return false;
    *value = static_cast<int>(d);
    return true;
}

// Turns NaN into words before snprintf can print it; otherwise 3.14159 becomes "3.14" with the
// default format.
std::string Cell(double value, const char* format = "%.2f")
{
    if (std::isnan(value))
        return "not measured";
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string RatioCell(double ratio)
{
    // The test for NaN is repeated here so that the unit is not attached to the words "not
    // measured".
    return std::isnan(ratio) ? "not measured" : Cell(ratio) + "x";
}

std::string PercentCell(double ratio)
{
    // A share of 0.256 becomes "26%".
    return std::isnan(ratio) ? "not measured" : Cell(ratio * 100.0, "%.0f") + "%";
}

std::string ScreenCell(const ResultRow& row)
{
    return std::to_string(row.width) + "x" + std::to_string(row.height);
}

} // namespace

// Width and height are compared as given, so 320x240 has no target although 240x320 ui has one.
// The kind matters at 240x320 alone; the two larger sizes use 1.2 for whatever kind the row holds.
double TargetRatio(const ResultRow& row)
{
    if (row.width == 240 && row.height == 320)
        return row.kind == "ui" ? 1.3 : kNotMeasured;
    if ((row.width == 480 && row.height == 640) || (row.width == 800 && row.height == 480))
        return 1.2;
    return kNotMeasured;
}

double ResultRow::FloorSumMs() const
{
    return floorScreenBlitMs + floorPaintBlitMs + floorCompressMs + floorUncompressMs + floorTransportMs; // NaN stays NaN
}

double ResultRow::Ratio(double numerator, double denominator)
{
    // A zero or negative denominator counts as not measured too, which keeps infinities and
    // negative ratios out of the tables.
    if (std::isnan(numerator) || std::isnan(denominator) || denominator <= 0)
        return kNotMeasured;
    return numerator / denominator;
}

std::string ResultHeaderLine()
{
    // These four columns are not in kNumericFields. Their order is repeated in FormatResultLine
    // and ParseResultLine, which also counts them as the 4 in its field check.
    std::string line = "width\theight\tkind\tframes";
    for (const NumericField& f : kNumericFields)
        line += std::string("\t") + f.key;
    return line;
}

std::string FormatResultLine(const ResultRow& row)
{
    std::string line = std::to_string(row.width) + "\t" + std::to_string(row.height) + "\t" + row.kind + "\t" +
                       std::to_string(row.frames);
    for (const NumericField& f : kNumericFields) {
        const double v = row.*f.member;
        // Six significant digits: 3.14159265 is stored as 3.14159. NaN goes out as n/a, the form
        // ParseNumber reads back.
        line += "\t" + (std::isnan(v) ? std::string("n/a") : Cell(v, "%.6g"));
    }
    return line;
}

bool ParseResultLine(const std::string& line, ResultRow* row)
{
    const std::vector<std::string> fields = SplitTabs(line);
    // Four leading columns and thirty numeric ones make 34 fields; a line cut short by an
    // interrupted write usually fails here.
    if (fields.size() != 4 + sizeof(kNumericFields) / sizeof(kNumericFields[0]))
        return false;
    // Parsing fills a local row, and the caller's row is assigned after the last field has passed.
    // A refused line thus leaves *row as it was.
    ResultRow parsed;
    if (!ParseInt(fields[0], &parsed.width) || !ParseInt(fields[1], &parsed.height) || fields[2].empty() ||
        !ParseInt(fields[3], &parsed.frames))
        return false;
    parsed.kind = fields[2];
    for (size_t i = 0; i < sizeof(kNumericFields) / sizeof(kNumericFields[0]); ++i)
        if (!ParseNumber(fields[4 + i], &(parsed.*kNumericFields[i].member)))
            return false;
    *row = parsed;
    return true;
}

std::vector<ResultRow> ReadResultFile(const std::string& path)
{
    std::vector<ResultRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A file with CRLF line ends may keep the CR on its last field, where ParseNumber would
        // refuse it and the whole row would be lost.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ResultRow row;
        // The header line drops out here as well, since "width" is not a number.
        if (ParseResultLine(line, &row))
            rows.push_back(row);
    }
    return rows;
}

bool AppendResultFile(const std::string& path, const ResultRow& row)
{
    bool needHeader = false;
    {
        std::ifstream probe(path);
        // A missing file fails good(), and an empty one shows end of file on the first peek; both
        // need a header. The inner scope closes this reader before the file is opened for
        // appending.
        needHeader = !probe.good() || probe.peek() == std::ifstream::traits_type::eof();
    }
    std::ofstream out(path, std::ios::app);
    if (!out)
        return false;
    if (needHeader)
        out << ResultHeaderLine() << "\n";
    out << FormatResultLine(row) << "\n";
    return static_cast<bool>(out);
}

// Builds five tables and then the target lines, going over the rows anew for each. The heading,
// the alignment line and the row code are separate strings, so a new column must be added to all
// three.
std::string FormatMarkdown(const std::vector<ResultRow>& rows)
{
    std::ostringstream md;
    md << "Stages of one frame (median ms over the frames given):\n\n"
       << "| screen | kind | frames | capture (screen blit) | compress | transfer | uncompress | DIB rebuild | "
          "paint | whole fetch | compressed bytes |\n"
       << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const ResultRow& r : rows) {
        md << "| " << ScreenCell(r) << " | " << r.kind << " | " << r.frames << " | " << Cell(r.captureMs) << " ("
           << Cell(r.captureBlitMs) << ") | " << Cell(r.compressMs) << " | " << Cell(r.transferMs) << " | "
           << Cell(r.uncompressMs) << " | " << Cell(r.rebuildMs) << " | " << Cell(r.paintMs) << " | "
           << Cell(r.fetchMs) << " | " << Cell(r.compressedBytes, "%.0f") << " |\n";
    }
    md << "\nInput to painted (median ms): a tap where the pointer already is, and taps at a new spot each "
          "time; the device's SendInput of the press and its share of the whole:\n\n"
       << "| screen | kind | load | one spot: input to painted | its SendInput (share) | shipped: input to painted | "
          "new spot: input to painted | its SendInput (share) |\n"
       << "|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const ResultRow& r : rows) {
        md << "| " << ScreenCell(r) << " | " << r.kind << " | " << Cell(r.loadAverage) << " | " << Cell(r.inputMs)
           << " | " << Cell(r.injectMs) << " (" << PercentCell(ResultRow::Ratio(r.injectMs, r.inputMs)) << ") | "
           << Cell(r.shippedInputMs) << " | " << Cell(r.inputTravelMs) << " | " << Cell(r.injectTravelMs) << " ("
           << PercentCell(ResultRow::Ratio(r.injectTravelMs, r.inputTravelMs)) << ") |\n";
    }

    md << "\nPlatform floors measured alone, and the whole fetch against their sum (median ms):\n\n"
       << "| screen | kind | screen blit | paint blit | zlib compress | zlib uncompress | transport | sum of floors | "
          "whole fetch / floors | shipped chain: whole fetch | shipped / floors |\n"
       << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const ResultRow& r : rows) {
        // One missing floor makes the sum NaN, and with it both ratios of the row, rather than a
        // ratio against a sum that is too small.
        const double sum = r.FloorSumMs();
        md << "| " << ScreenCell(r) << " | " << r.kind << " | " << Cell(r.floorScreenBlitMs) << " | "
           << Cell(r.floorPaintBlitMs) << " | " << Cell(r.floorCompressMs) << " | " << Cell(r.floorUncompressMs)
           << " | " << Cell(r.floorTransportMs) << " | " << Cell(sum) << " | " << RatioCell(ResultRow::Ratio(r.fetchMs, sum)) << " | "
           << Cell(r.shippedFetchMs) << " | " << RatioCell(ResultRow::Ratio(r.shippedFetchMs, sum)) << " |\n";
    }

    md << "\nThe reply in the device's steps (three 4-byte writes, then the block) against the transport "
          "floor, median ms:\n\n"
       << "| screen | kind | reply bytes | transport floor (one write) | steps, each write sent | steps, coalesced | "
          "coalescing saves |\n"
       << "|---|---|---:|---:|---:|---:|---:|\n";
    for (const ResultRow& r : rows) {
        // The 12 added bytes are the three 4-byte words sent before the block: 20000 compressed
        // bytes make a reply of 20012. The last column goes negative when coalescing was slower.
        md << "| " << ScreenCell(r) << " | " << r.kind << " | " << Cell(r.compressedBytes + 12, "%.0f") << " | "
           << Cell(r.floorTransportMs) << " | " << Cell(r.replyStepsMs) << " | " << Cell(r.replyCoalescedMs) << " | "
           << Cell(r.replyStepsMs - r.replyCoalescedMs) << " |\n";
    }

    md << "\nFixed costs of a frame, each timed alone, next to the stage time they sit in (median ms):\n\n"
       << "| screen | kind | capture beyond its blit | screen size | device contexts | GdiFlush after the blit | "
          "payload layout | DIB rebuild stage | CreateFromInfo | InvalidateRect + UpdateWindow | "
          "paint beyond its blit | BeginPaint, memory context, EndPaint |\n"
       << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const ResultRow& r : rows) {
        // The part beyond the blit is a difference of two medians: a 12 ms capture with a 9 ms
        // blit shows 3.00. The paint column subtracts the separately measured floor blit, so noise
        // between the two measurements can push it below zero.
        md << "| " << ScreenCell(r) << " | " << r.kind << " | " << Cell(r.captureMs - r.captureBlitMs) << " | "
           << Cell(r.costScreenMetricsMs, "%.3f") << " | " << Cell(r.costCaptureContextsMs) << " | "
           << Cell(r.costFlushAfterBlitMs, "%.3f") << " | " << Cell(r.costPayloadLayoutMs) << " | "
           << Cell(r.rebuildMs) << " | " << Cell(r.costDibRebuildMs) << " | " << Cell(r.costInvalidateUpdateMs)
           << " | " << Cell(r.paintMs - r.floorPaintBlitMs) << " | " << Cell(r.costPaintFrameMs) << " |\n";
    }

    md << "\nTargets (shipped chain's whole fetch against the sum of floors, transport included):\n\n";
    for (const ResultRow& r : rows) {
        const double target = TargetRatio(r);
        if (std::isnan(target))
            continue;
        // The verdict uses the unrounded ratio: 1.304 prints as 1.30x but misses a target of 1.3,
        // while exactly 1.3 meets it. NaN is tested first below because a comparison with it is
        // false and would read as missed.
        const double ratio = ResultRow::Ratio(r.shippedFetchMs, r.FloorSumMs());
        md << "- " << ScreenCell(r) << " " << r.kind << ": " << RatioCell(ratio) << ", target " << Cell(target)
           << "x: " << (std::isnan(ratio) ? "not measured" : (ratio <= target ? "met" : "missed")) << "\n";
    }
    // The input limit is checked for 240x320 ui rows alone, one line per such row. Exactly 10 ms
    // does not count as under the limit.
    for (const ResultRow& r : rows) {
        if (r.width != 240 || r.height != 320 || r.kind != "ui")
            continue;
        md << "- 240x320 ui: input to painted frame " << Cell(r.inputMs) << " ms, "
           << (std::isnan(r.inputMs) ? "not measured" : (r.inputMs < 10.0 ? "under 10 ms" : "not under 10 ms"))
           << "\n";
    }
    return md.str();
}

} // namespace bench
