#pragma once
// The rule for a BMP entry that the setup paints as a banner; Win32-free, so
// the packer checks banners with the rule the engine loads them by.
#include <cstdint>

// Answers 1 when every byte that CreateDIBitmap reads from the BMP file lies inside
// its size bytes: the information header, the colour table (or bit-field masks)
// before the pixels, and the pixel rows at the stored offset.
int BitmapFitsData(const unsigned char* file, uint32_t size);
