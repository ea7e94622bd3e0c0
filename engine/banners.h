#pragma once
// The banner slots: package bitmaps painted on the main window at nine anchors.
#include "system/platform_types.h"

constexpr int BANNER_FULL_WIDTH = 1;  // stretch to the client width
constexpr int BANNER_FULL_HEIGHT = 2; // stretch to the client height
constexpr int BANNER_TILE = 4;        // slot 0 only: tile the whole client area

// Loads the BMP file held by package entry index into slot (0..8) with its margins and
// flags, releasing what the slot held; answers 0, or 1 (slot unchanged) when refused.
int PlaceBanner(int index, int slot, int marginX, int marginY, int flags);
// Answers a device-dependent bitmap made from the BMP file in entry index, or null when
// the entry does not extract or its headers, colour table or pixels do not fit its data.
HBITMAP LoadPackageBitmap(int index);
// Stores the paint order of the slots, first painted first.
void SetBannerDrawOrder(int s0, int s1, int s2, int s3, int s4, int s5, int s6, int s7, int s8);
// Releases every slot's DC and bitmap and empties the slots.
void FreeBanners();
// Paints every filled slot in the paint order into dc.
void PaintBanners(HDC dc);
// Paints one slot at its anchor (or tiled, or stretched); a slot outside 0..8 paints nothing.
void PaintBanner(HDC dc, int slot);
// Copies the slot's bitmap onto the rectangle, stretching when its size differs.
void BlitBanner(HDC dc, int slot, int x, int y, int width, int height);
// Covers the client area with copies of the slot's bitmap, cut at the right and bottom edges.
void TileBanner(HDC dc, int slot);
