/*
 * Writes a file header, the caller's bitmap header and the pixel bytes one after another, refusing
 * layouts this fixed order cannot describe.
 */
#include "BmpFile.h"

#include <fstream>

namespace bench {

bool SaveBmp(const std::string& path, const BITMAPINFOHEADER& header, const void* bits)
{
    if (bits == nullptr || header.biSize != sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
        header.biBitCount < 16)
        return false;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42; // "BM"
    // 14 + 40 = 54: the pixels follow the headers directly, which is why longer headers are
    // refused above.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(static_cast<const char*>(bits), header.biSizeImage);
    return static_cast<bool>(out);
}

} // namespace bench
