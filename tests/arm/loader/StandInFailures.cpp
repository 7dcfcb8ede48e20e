#include "StandInFailures.h"

namespace {

unsigned g_failAt[kStandInCallCount]; // 0: never
unsigned g_calls[kStandInCallCount];

} // namespace

void ResetFailures()
{
    for (int i = 0; i < kStandInCallCount; ++i)
        g_failAt[i] = g_calls[i] = 0;
}

void FailCallAt(StandInCall call, unsigned at)
{
    g_failAt[call] = at;
}

bool FailsNow(StandInCall call)
{
    // Counting comes before comparing, so a setting of 3 fails the third call and not the fourth.
    return ++g_calls[call] == g_failAt[call];
}

unsigned CallsMade(StandInCall call)
{
    return g_calls[call];
}
