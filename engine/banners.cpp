#include "engine/banners.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "engine/setup_state.h"
#include "package/bitmap_file.h"
#include "package/package_extract.h"
#include "system/byte_order.h"

// Colour on colour: stretching drops rows and columns instead of blending them.
constexpr int BANNER_STRETCH_MODE = COLORONCOLOR;
constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;

HBITMAP LoadPackageBitmap(int index) {
  uint32_t size = 0;
  unsigned char* file = static_cast<unsigned char*>(PackageExtract(index, &size, 0, nullptr));
  if (file == nullptr) return nullptr;
  HBITMAP bitmap = nullptr;
  if (BitmapFitsData(file, size)) {
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(file + BMP_FILE_HEADER_SIZE);
    HDC screen = GetDC(setup.hMainWnd);
    bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, file + ReadLe32(file + 10), info, DIB_RGB_COLORS);
    ReleaseDC(setup.hMainWnd, screen);
  }
  PackageFreeData(file);
  return bitmap;
}

static void ReleaseBannerSlot(int slot) {
  if (setup.bannerDC[slot] != nullptr) DeleteDC(setup.bannerDC[slot]);
  if (setup.bannerBitmap[slot] != nullptr) DeleteObject(setup.bannerBitmap[slot]);
  setup.bannerDC[slot] = nullptr;
  setup.bannerBitmap[slot] = nullptr;
}

int PlaceBanner(int index, int slot, int marginX, int marginY, int flags) {
  if (slot < 0 || slot >= BANNER_SLOTS) return 1;
  HBITMAP bitmap = LoadPackageBitmap(index);
  if (bitmap == nullptr) return 1;
  HDC screen = GetDC(setup.hMainWnd);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(setup.hMainWnd, screen);
  if (memory == nullptr) {
    DeleteObject(bitmap);
    return 1;
  }
  ReleaseBannerSlot(slot);
  SelectObject(memory, bitmap);
  BITMAP facts;
  std::memset(&facts, 0, sizeof facts);
  GetObjectA(bitmap, sizeof facts, &facts);
  setup.bannerBitmap[slot] = bitmap;
  setup.bannerDC[slot] = memory;
  setup.bannerWidth[slot] = facts.bmWidth;
  setup.bannerHeight[slot] = facts.bmHeight;
  setup.bannerMarginX[slot] = marginX;
  setup.bannerMarginY[slot] = marginY;
  setup.bannerFlags[slot] = flags;
  return 0;
}

void SetBannerDrawOrder(int s0, int s1, int s2, int s3, int s4, int s5, int s6, int s7, int s8) {
  const int order[BANNER_SLOTS] = {s0, s1, s2, s3, s4, s5, s6, s7, s8};
  for (int i = 0; i < BANNER_SLOTS; ++i) setup.bannerDrawOrder[i] = order[i];
}

void FreeBanners() {
  for (int slot = 0; slot < BANNER_SLOTS; ++slot) ReleaseBannerSlot(slot);
}

void PaintBanners(HDC dc) {
  for (int i = 0; i < BANNER_SLOTS; ++i) {
    const int slot = setup.bannerDrawOrder[i];
    if (slot >= 0 && slot < BANNER_SLOTS && setup.bannerDC[slot] != nullptr) PaintBanner(dc, slot);
  }
}

enum BannerAnchor { ANCHOR_NEAR, ANCHOR_CENTRE, ANCHOR_FAR };

// Horizontal (left, centre, right) and vertical (top, middle, bottom) anchor of each slot.
static constexpr BannerAnchor BANNER_ANCHOR_X[BANNER_SLOTS] = {
    ANCHOR_CENTRE, ANCHOR_CENTRE, ANCHOR_FAR, ANCHOR_FAR, ANCHOR_FAR, ANCHOR_CENTRE, ANCHOR_NEAR, ANCHOR_NEAR, ANCHOR_NEAR};
static constexpr BannerAnchor BANNER_ANCHOR_Y[BANNER_SLOTS] = {
    ANCHOR_CENTRE, ANCHOR_NEAR, ANCHOR_NEAR, ANCHOR_CENTRE, ANCHOR_FAR, ANCHOR_FAR, ANCHOR_FAR, ANCHOR_CENTRE, ANCHOR_NEAR};

// Answers the start of a bitmap of size on an axis of length by its anchor and margin.
static int AnchorPosition(BannerAnchor anchor, int length, int size, int margin) {
  switch (anchor) {
    case ANCHOR_NEAR: return margin;
    case ANCHOR_CENTRE: return (length >> 1) - (size >> 1);
    default: return length - margin - size;
  }
}

void PaintBanner(HDC dc, int slot) {
  if (slot < 0 || slot >= BANNER_SLOTS || setup.bannerDC[slot] == nullptr) return;
  const int flags = setup.bannerFlags[slot];
  if (slot == 0 && (flags & BANNER_TILE)) {
    TileBanner(dc, slot);
    return;
  }
  const int clientWidth = setup.clientRect.right;
  const int clientHeight = setup.clientRect.bottom;
  int x = 0, width = clientWidth;
  if (!(flags & BANNER_FULL_WIDTH)) {
    width = setup.bannerWidth[slot];
    x = AnchorPosition(BANNER_ANCHOR_X[slot], clientWidth, width, setup.bannerMarginX[slot]);
  }
  int y = 0, height = clientHeight;
  if (!(flags & BANNER_FULL_HEIGHT)) {
    height = setup.bannerHeight[slot];
    y = AnchorPosition(BANNER_ANCHOR_Y[slot], clientHeight, height, setup.bannerMarginY[slot]);
  }
  BlitBanner(dc, slot, x, y, width, height);
}

void BlitBanner(HDC dc, int slot, int x, int y, int width, int height) {
  const int w = setup.bannerWidth[slot];
  const int h = setup.bannerHeight[slot];
  if (width == w && height == h) {
    BitBlt(dc, x, y, width, height, setup.bannerDC[slot], 0, 0, SRCCOPY);
    return;
  }
  SetStretchBltMode(dc, BANNER_STRETCH_MODE);
  StretchBlt(dc, x, y, width, height, setup.bannerDC[slot], 0, 0, w, h, SRCCOPY);
}

void TileBanner(HDC dc, int slot) {
  const int w = setup.bannerWidth[slot];
  const int h = setup.bannerHeight[slot];
  // An empty bitmap would never step forward.
  if (w <= 0 || h <= 0) return;
  const int clientWidth = setup.clientRect.right;
  const int clientHeight = setup.clientRect.bottom;
  for (int y = 0; y < clientHeight; y += h) {
    for (int x = 0; x < clientWidth; x += w) {
      const int tileWidth = w < clientWidth - x ? w : clientWidth - x;
      const int tileHeight = h < clientHeight - y ? h : clientHeight - y;
      BitBlt(dc, x, y, tileWidth, tileHeight, setup.bannerDC[slot], 0, 0, SRCCOPY);
    }
  }
}
