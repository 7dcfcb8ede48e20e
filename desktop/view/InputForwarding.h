// Where a mouse event in the view lands on the device: the frame pixel under the pointer (the
// view draws the frame shifted by its scroll offset), normalised to the device's 0-65535 span.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Protocol.h"

// The mouse record for an event at a client position of a view scrolled to scrollOffset over
// a frame of frameWidth x frameHeight pixels (both above 0).
WireInputRecord MouseRecordAt(POINT client, POINT scrollOffset, int frameWidth, int frameHeight, uint32_t flags);
