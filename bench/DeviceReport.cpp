/*
 * Stores a report as text, one record per line with its key first, and reads it back. The kLists
 * table drives both directions for the sample lists, while the screen and frame lines are spelled
 * out in each function and must keep the same field order. A closing "end" line marks a whole
 * report, and the loader fills the caller's object only after seeing it.
 */
#include "DeviceReport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// The report's lists of samples, one line each: the key, then the milliseconds.
struct SampleList {
    const char* key;
    // A pointer to member, so one table entry serves both the report being saved and the one being
    // loaded.
    std::vector<double> DeviceReport::*member;
};

const SampleList kLists[] = {
    {"screen_blit_floor", &DeviceReport::screenBlitFloorMs},
    {"inject", &DeviceReport::injectMs},
    {"inject_press", &DeviceReport::injectPressMs},
    {"screen_metrics", &DeviceReport::screenMetricsMs},
    {"capture_contexts", &DeviceReport::captureContextsMs},
    {"flush_after_blit", &DeviceReport::flushAfterBlitMs},
    {"payload_layout", &DeviceReport::payloadLayoutMs},
};

} // namespace

bool SaveDeviceReport(const std::string& path, const DeviceReport& report)
{
    // Written under another name and renamed, so a reader never sees half a report.
    const std::string partial = path + ".partial";
    {
        // The inner block closes the stream before the rename, which Windows refuses for a file
        // opened this way.
        std::ofstream out(partial, std::ios::trunc);
        if (!out)
            return false;
        out.precision(9);
        out << "screen " << report.width << " " << report.height << "\n";
        for (const SampleList& list : kLists) {
            out << list.key;
            for (double ms : report.*list.member)
                out << " " << ms;
            out << "\n";
        }
        for (const DeviceFrame& f : report.frames)
            out << "frame " << (f.encoded ? 1 : 0) << " " << f.captureMs << " " << f.blitMs << " " << f.compressMs
                << " " << f.computeMs << " " << f.replyMs << " " << f.cbCompressed << "\n";
        out << "end\n";
        if (!out)
            return false;
    }
    // The Windows runtime's rename fails when the target exists, so the old report goes first.
    std::remove(path.c_str());
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

bool LoadDeviceReport(const std::string& path, DeviceReport* report)
{
    std::ifstream in(path);
    if (!in)
        return false;
    DeviceReport loaded;
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "screen") {
            words >> loaded.width >> loaded.height;
        } else if (key == "frame") {
            DeviceFrame f;
            int encoded = 0;
            words >> encoded >> f.captureMs >> f.blitMs >> f.compressMs >> f.computeMs >> f.replyMs >> f.cbCompressed;
            // One missing or malformed field rejects the whole report, since a dropped frame would
            // shift the order of those after it.
            if (!words)
                return false;
            f.encoded = encoded != 0;
            loaded.frames.push_back(f);
        } else if (key == "end") {
            ended = true;
        } else {
            for (const SampleList& list : kLists) {
                if (key != list.key)
                    continue;
                double ms = 0;
                // Stops at the end of the line; a key without numbers leaves its list empty.
                while (words >> ms)
                    (loaded.*list.member).push_back(ms);
            }
        }
    }
    // A file cut off between lines parses cleanly up to here, and only the absent "end" gives it
    // away.
    if (!ended)
        return false;
    *report = loaded;
    return true;
}

} // namespace bench
