// What the benchmark's device host hands back to the viewer side when its connection ends:
// the screen size it captured, its screen-blit floor and its side of every frame reply.
#pragma once

#include <string>
#include <vector>

#include "FrameAnalysis.h"

namespace bench {

struct DeviceReport {
    int width = 0;
    int height = 0;
    std::vector<double> screenBlitFloorMs;
    std::vector<double> injectMs;      // each SendInput the device library made, in order
    std::vector<double> injectPressMs; // those of records that press the button, in order
    // Fixed costs of a screen request, each timed alone (FixedCosts.h).
    std::vector<double> screenMetricsMs;
    std::vector<double> captureContextsMs;
    std::vector<double> flushAfterBlitMs;
    std::vector<double> payloadLayoutMs;
    std::vector<DeviceFrame> frames;
};

bool SaveDeviceReport(const std::string& path, const DeviceReport& report);
// False when the file is missing or not a whole report (the host writes it last).
bool LoadDeviceReport(const std::string& path, DeviceReport* report);

} // namespace bench
