// Unwinds the ARM DLL's stack at every call of a coredll stand-in, as Windows CE's unwinder does
// when something below the DLL faults: from the stand-in's return address, through the DLL's
// function table (.pdata) and each function's prolog, frame by frame, until the stack leaves
// the DLL. It must arrive where Orvenlink was called from: the stack pointer, return address
// and preserved registers that the loader passed in.
#pragma once

#include "PeImageLoader.h"

// The stand-ins, each reached through a gate that unwinds first. Off, the bindings come back as
// they are (the instruction counts of --frames measure the DLL, not the unwinder).
PeImageLoader::Bindings UnwindCheckedBindings(const PeImageLoader& dll, const PeImageLoader::Bindings& standIns,
                                              bool on);

// An address to call instead of the export: it notes what its caller passes (stack pointer,
// return address, r4-r11) and goes on into the export untouched. Null stays null.
void* UnwindTarget(void* exportAddress);

// Prints what the unwinds found and returns how many failed (none made counts as a failure
// when the checks are on).
int UnwindReport();
