#include "DeviceReport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

bool SaveDeviceReport(const std::string& path, const DeviceReport& report)
{
    // Written under another name and renamed, so a reader never sees half a report.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        if (!out)
            return false;
        out.precision(9);
        out << "screen " << report.width << " " << report.height << "\n";
        out << "screen_blit_floor";
        for (double ms : report.screenBlitFloorMs)
            out << " " << ms;
        out << "\n";
        out << "inject";
        for (double ms : report.injectMs)
            out << " " << ms;
        out << "\n";
        for (const DeviceFrame& f : report.frames)
            out << "frame " << (f.encoded ? 1 : 0) << " " << f.captureMs << " " << f.blitMs << " " << f.compressMs
                << " " << f.computeMs << " " << f.replyMs << " " << f.cbCompressed << "\n";
        out << "end\n";
        if (!out)
            return false;
    }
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
        } else if (key == "screen_blit_floor") {
            double ms = 0;
            while (words >> ms)
                loaded.screenBlitFloorMs.push_back(ms);
        } else if (key == "inject") {
            double ms = 0;
            while (words >> ms)
                loaded.injectMs.push_back(ms);
        } else if (key == "frame") {
            DeviceFrame f;
            int encoded = 0;
            words >> encoded >> f.captureMs >> f.blitMs >> f.compressMs >> f.computeMs >> f.replyMs >> f.cbCompressed;
            if (!words)
                return false;
            f.encoded = encoded != 0;
            loaded.frames.push_back(f);
        } else if (key == "end") {
            ended = true;
        }
    }
    if (!ended)
        return false;
    *report = loaded;
    return true;
}

} // namespace bench
