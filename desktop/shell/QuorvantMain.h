// Start-up and shutdown of the viewer around its message loop.
#pragma once

#include <windows.h>

#include "RapiCalls.h"

// Creates and shows the main frame with nCmdShow and runs the message loop until the frame is
// gone; a frame still standing when the loop ends is closed then. Returns the loop's exit code,
// or 0 when the frame could not be made. The module must be initialised. The view connects
// through its own binding to RAPI.DLL, or through rapi when a test hands one in.
int RunMainFrame(int nCmdShow, const RapiCalls* rapi = nullptr);

// The whole program: COM, common controls and the module around RunMainFrame.
int QuorvantMain(HINSTANCE hInstance, int nCmdShow);
