// The arithmetic of the scroll base, apart from any window so that it can be tested by
// tables: offsets clamped to the picture, arrow and trough steps, the position a scroll-bar
// request leads to, and how wheel turns become scroll requests.
#pragma once

#include <windows.h>

#include <cstdlib>

namespace scrollmath {

// The largest offset at which the client area still shows picture, and never below 0.
inline int ClampOffset(int offset, int total, int client)
{
    int maxOffset = total - client;
    if (maxOffset < 0)
        maxOffset = 0;
    if (offset > maxOffset)
        return maxOffset;
    return offset < 0 ? 0 : offset;
}

// An arrow moves a hundredth of the picture, a trough click a tenth; at least one pixel.
inline int StepOf(int total, int parts)
{
    const int step = total / parts;
    return step < 1 ? 1 : step;
}
inline int LineStep(int total)
{
    return StepOf(total, 100);
}
inline int PageStep(int total)
{
    return StepOf(total, 10);
}

// Where one scroll-bar request moves the position along an axis whose offsets run from 0 to
// maxOffset (not negative: a picture that fits takes no requests). Steps stop at the ends;
// the thumb codes take trackPos as it is; unknown codes leave the position.
inline int RequestedPosition(int pos, int code, int line, int page, int maxOffset, int trackPos)
{
    switch (code) {
    case SB_LINEUP: return (pos >= line) ? pos - line : 0;
    case SB_LINEDOWN: return (pos < maxOffset - line) ? pos + line : maxOffset;
    case SB_PAGEUP: return (pos >= page) ? pos - page : 0;
    case SB_PAGEDOWN: return (pos < maxOffset - page) ? pos + page : maxOffset;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return trackPos;
    case SB_TOP: return 0;
    case SB_BOTTOM: return maxOffset;
    default: return pos;
    }
}

// The request one wheel turn makes: a line or a page, up (left) for a positive delta.
inline int WheelScrollCode(int delta, bool pages, bool horizontalWheel)
{
    if (horizontalWheel)
        return pages ? (delta > 0 ? SB_PAGERIGHT : SB_PAGELEFT) : (delta > 0 ? SB_LINERIGHT : SB_LINELEFT);
    return pages ? (delta > 0 ? SB_PAGEUP : SB_PAGEDOWN) : (delta > 0 ? SB_LINEUP : SB_LINEDOWN);
}

// A wheel delta added to what is left of earlier ones: one request per started 120 units
// (times the steps per notch), and the units under a whole notch kept for the next turn.
struct WheelTurn {
    int steps;
    int remainder;
};
inline WheelTurn TurnWheel(int remainder, int delta, int stepsPerNotch)
{
    const int total = remainder + delta;
    const int units = std::abs(total) * stepsPerNotch;
    WheelTurn turn;
    turn.steps = units > 0 ? (units + WHEEL_DELTA - 1) / WHEEL_DELTA : 0;
    turn.remainder = total % WHEEL_DELTA;
    return turn;
}

} // namespace scrollmath
