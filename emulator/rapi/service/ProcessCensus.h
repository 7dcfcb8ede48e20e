// What the service holds, for its status answer: leak tests watch these between connections.
#pragma once

#include <cstdint>

// Kernel handles open in this process. Where the system does not report the count (Wine
// reports 0), every low handle value is probed instead.
uint32_t CountOpenHandles();

// Modules loaded in this process.
uint32_t CountLoadedModules();
