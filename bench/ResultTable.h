// One result row per screen size and kind, kept as tab-separated text between the runs of
// one benchmark session and printed at the end as markdown tables.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace bench {

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

struct ResultRow {
    int width = 0;
    int height = 0;
    std::string kind;
    int frames = 0; // frames behind each median

    // Stages of the instrumented run, median milliseconds.
    double captureMs = kNotMeasured;
    double captureBlitMs = kNotMeasured;
    double compressMs = kNotMeasured;
    double transferMs = kNotMeasured;
    double uncompressMs = kNotMeasured;
    double rebuildMs = kNotMeasured;
    double paintMs = kNotMeasured;
    double fetchMs = kNotMeasured;
    double inputMs = kNotMeasured;
    double injectMs = kNotMeasured; // the device's SendInput, inside input to painted
    double compressedBytes = kNotMeasured;

    // The shipped chain: RAPI.DLL stand-in, device service, Pellisard.dll.
    double shippedFetchMs = kNotMeasured;
    double shippedInputMs = kNotMeasured;

    // Platform floors, median milliseconds.
    double floorScreenBlitMs = kNotMeasured;
    double floorPaintBlitMs = kNotMeasured;
    double floorCompressMs = kNotMeasured;
    double floorUncompressMs = kNotMeasured;

    // Sum of the four floors; not measured when any of them is missing.
    double FloorSumMs() const;
    static double Ratio(double numerator, double denominator);
};

std::string ResultHeaderLine();
std::string FormatResultLine(const ResultRow& row);
// False when the line does not have the fields of the header line.
bool ParseResultLine(const std::string& line, ResultRow* row);

// Reads a file written with ResultHeaderLine and FormatResultLine; lines that do not parse are
// skipped.
std::vector<ResultRow> ReadResultFile(const std::string& path);
bool AppendResultFile(const std::string& path, const ResultRow& row);

// The markdown report: a stage table, a floor table and the two target checks.
std::string FormatMarkdown(const std::vector<ResultRow>& rows);

} // namespace bench
