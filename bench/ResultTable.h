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
    // Input to painted for a tap where the pointer already is, and the device's SendInput of
    // its press; the same for taps at a new spot each time, where the emulated handheld's input
    // layer lets Wine settle the pointer before the press.
    double inputMs = kNotMeasured;
    double injectMs = kNotMeasured;
    double inputTravelMs = kNotMeasured;
    double injectTravelMs = kNotMeasured;
    double loadAverage = kNotMeasured; // the machine's one-minute load when the row was measured
    double compressedBytes = kNotMeasured;

    // The shipped chain: RAPI.DLL stand-in, device service, Pellisard.dll.
    double shippedFetchMs = kNotMeasured;
    double shippedInputMs = kNotMeasured;

    // Platform floors, median milliseconds.
    double floorScreenBlitMs = kNotMeasured;
    double floorPaintBlitMs = kNotMeasured;
    double floorCompressMs = kNotMeasured;
    double floorUncompressMs = kNotMeasured;
    // One request word and one reply of the frame's byte count (12 + compressed bytes), written
    // in one Write: the stand-in stream on loopback alone.
    double floorTransportMs = kNotMeasured;

    // The same reply written in the device's steps (three words, then the block), on an end
    // that sends each Write at once and on a coalescing end.
    double replyStepsMs = kNotMeasured;
    double replyCoalescedMs = kNotMeasured;

    // Fixed costs of a frame, each timed alone (PlatformFloors.h), median ms.
    double costScreenMetricsMs = kNotMeasured;
    double costCaptureContextsMs = kNotMeasured;
    double costFlushAfterBlitMs = kNotMeasured;
    double costPayloadLayoutMs = kNotMeasured;
    double costDibRebuildMs = kNotMeasured;
    double costInvalidateUpdateMs = kNotMeasured;
    double costPaintFrameMs = kNotMeasured;

    // Sum of the five floors; not measured when any of them is missing.
    double FloorSumMs() const;
    static double Ratio(double numerator, double denominator);
};

// The largest shipped whole fetch / floors the row should reach; not measured for rows without
// a target (the 240x320 photo and blank screens).
double TargetRatio(const ResultRow& row);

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
