// Failures of the coredll stand-ins on demand, for the DLL's error paths on ARM: each listed
// call can be made to fail at its n-th call since the last reset, as the real system's calls
// fail when it runs out of memory or GDI objects.
#pragma once

enum StandInCall {
    kGetWindowDC,
    kCreateCompatibleDC,
    kSelectObject,
    kBitBlt,
    kCreateDIBSection,
    kGetObjectShort, // answers with fewer bytes than a DIBSECTION, as for a plain bitmap
    kMalloc,         // the DLL's own blocks and zlib's
    kStandInCallCount
};

// No call fails and the counts start again.
void ResetFailures();

// The call-th call (1 = the first) of this function fails.
void FailCallAt(StandInCall call, unsigned at);

// Counts one call of the function; true when it is the one to fail.
bool FailsNow(StandInCall call);

// How many calls of the function were made since the reset.
unsigned CallsMade(StandInCall call);
