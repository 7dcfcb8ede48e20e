// The handheld's system as the ARM DLL sees it in the loader: coredll's functions that the DLL
// imports, written here for 32-bit ARM with CE's types, around a screen that shows a given
// snapshot. They record what the DLL did, so that a case can check that every device context,
// bitmap and block was given back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PeImageLoader.h"
#include "StandInFailures.h"

struct Snapshot {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels; // top-down rows of 16-bit BI_RGB (5-5-5) values
};

struct SystemRecord {
    int screenDCs = 0, releasedDCs = 0, memoryDCs = 0, deletedDCs = 0;
    int sections = 0, deletedSections = 0, blits = 0;
    int selectedWhenDeleted = 0; // memory contexts deleted with a capture bitmap still in them
    int allocations = 0, frees = 0, badFrees = 0;
    int localFrees = 0;
    std::vector<std::vector<uint8_t>> inputs; // each SendInput record as received
    std::vector<int> inputSizes;
};

// What the screen shows now and what the DLL did since the last Reset.
struct StandInSystem {
    Snapshot screen;
    SystemRecord record;
    std::map<void*, size_t> liveBlocks;

    void Reset()
    {
        record = SystemRecord();
        ResetFailures();
    }
};

extern StandInSystem g_system;

// Name -> stand-in, for binding the DLL's imports.
PeImageLoader::Bindings CoredllBindings();

// A block as the service hands it to the export (freed by the DLL with LocalFree).
void* ServiceBlock(size_t bytes);
