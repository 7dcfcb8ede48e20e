// The loader's marks for the counting plugin (tools/qemuplugin): which code is the DLL's, and
// where each frame begins. Without the plugin a mark is a system call that fails and does
// nothing else.
#pragma once

class PeImageLoader;

// Names the mapped image's executable sections as the code the plugin counts.
void MarkCodeRange(const PeImageLoader& image);

// What the DLL runs from here on counts for frame `index`, until the next mark.
void MarkFrame(unsigned index);
