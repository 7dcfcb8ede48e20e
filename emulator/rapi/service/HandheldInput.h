// What the emulated handheld (a desktop Windows system under Wine) needs to play an input
// record the way Windows CE does. Applied by the stand-in service to every library it loads,
// so that the device library's sources stay exactly what the handheld builds.
#pragma once

#include <windows.h>

// An absolute mouse record that presses or releases a button.
bool IsAbsoluteButtonRecord(const INPUT& record);

// On Windows CE an absolute button record presses at dx, dy; on desktop Windows only when it
// also carries the move flag, or it presses at the current pointer position. Adds that flag to
// absolute button records; records of every other kind stay unchanged.
INPUT ToHandheldInputSemantics(const INPUT& record);

// The calls the adaptation makes, so that tests can watch them. Each function is handed the
// table it was called through, so a table that is the base of a larger object finds that
// object without a global.
struct HandheldInputCalls {
    UINT (*sendInput)(const HandheldInputCalls* os, UINT count, LPINPUT records, int recordSize);
    BOOL (*getCursorPos)(const HandheldInputCalls* os, LPPOINT point);
    void (*sleep)(const HandheldInputCalls* os, DWORD milliseconds);
};

// Plays records as the handheld would. A single absolute button record is preceded by a move
// of the pointer to its position on its own, and when the pointer had to travel, Wine is given
// 20 ms to settle there: otherwise the pressed window can still see a move from the old
// position (a stray stroke from wherever the stylus was last). Returns what the button
// record's SendInput returned; every other call goes through unchanged.
UINT PlayAsHandheld(const HandheldInputCalls& calls, UINT count, LPINPUT records, int recordSize);

// SendInput with the adaptation, through the system's calls.
UINT WINAPI HandheldSendInput(UINT count, LPINPUT records, int recordSize);

// Points the module's import of user32!SendInput at HandheldSendInput. False when the module
// does not import it.
bool AdaptModuleToEmulatedHandheld(HMODULE module);
