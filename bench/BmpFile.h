// Writes a DIB as a .bmp file, so that a run leaves a picture of the screen it captured.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

// header must be a BI_RGB header without colour table (16, 24 or 32 bits); bits holds
// biSizeImage bytes.
bool SaveBmp(const std::string& path, const BITMAPINFOHEADER& header, const void* bits);

} // namespace bench
