#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/banners.h"
#include "engine/setup_state.h"
#include "package/package_reader.h"
#include "tests/win/test_bitmaps.h"
#include "tests/win/test_packages.h"

namespace {

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00;
constexpr COLORREF BLACK_PIXEL = RGB(0, 0, 0);

COLORREF Pixel(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A black 32-bit canvas of the client size, standing in for the main window's client area.
struct Canvas {
  Canvas(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
    setup.clientRect = {0, 0, width, height};
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

class BannersTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupStateReset(); }
  void TearDown() override {
    FreeBanners();
    SetupStateReset();
  }
  // Opens a package of the named BMP files and answers their entry indexes.
  std::vector<int> OpenBitmaps(const std::vector<Bytes>& files) {
    std::vector<PackEntry> entries;
    for (size_t i = 0; i < files.size(); ++i)
      entries.push_back(MakeEntry(1, "banner" + std::to_string(i) + ".bmp", files[i], int(i % 2)));
    package = BuildPackage(entries);
    OpenPackage(package);
    std::vector<int> indexes;
    for (size_t i = 0; i < files.size(); ++i)
      indexes.push_back(PackageFindEntry(1, ("banner" + std::to_string(i) + ".bmp").c_str()));
    return indexes;
  }
  Bytes package;
};

// Expects the bitmap's colour exactly on the rectangle's edges and black just outside them.
void ExpectPaintedAt(const Canvas& canvas, int x, int y, int w, int h, COLORREF colour) {
  EXPECT_EQ(canvas.At(x, y), colour);
  EXPECT_EQ(canvas.At(x + w - 1, y + h - 1), colour);
  EXPECT_EQ(canvas.At(x - 1, y), BLACK_PIXEL);
  EXPECT_EQ(canvas.At(x, y - 1), BLACK_PIXEL);
  EXPECT_EQ(canvas.At(x + w, y + h - 1), BLACK_PIXEL);
  EXPECT_EQ(canvas.At(x + w - 1, y + h), BLACK_PIXEL);
}

TEST_F(BannersTest, EachSlotPaintsAtItsAnchor) {
  // Odd bitmap sizes show the halving of the centred axes: (200 >> 1) - (21 >> 1) = 90, not 89.
  const int W = 200, H = 150, w = 21, h = 11, mx = 7, my = 5;
  struct Case {
    int slot, flags, x, y;
  } cases[] = {
      {0, 0, 90, 70},           {1, 0, 90, my},           {2, 0, W - mx - w, my}, {3, 0, W - mx - w, 70},
      {4, 0, W - mx - w, H - my - h}, {5, 0, 90, H - my - h}, {6, 0, mx, H - my - h}, {7, 0, mx, 70},
      {8, 0, mx, my},
      // The tile bit means something for the centre slot only.
      {1, BANNER_TILE, 90, my},
  };
  const std::vector<int> index = OpenBitmaps({MakeSolidBmp8(w, h, YELLOW)});
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    Canvas canvas(W, H);
    ASSERT_EQ(PlaceBanner(index[0], c.slot, mx, my, c.flags), 0);
    EXPECT_EQ(setup.bannerWidth[c.slot], w);
    EXPECT_EQ(setup.bannerHeight[c.slot], h);
    PaintBanner(canvas.dc, c.slot);
    ExpectPaintedAt(canvas, c.x, c.y, w, h, Pixel(YELLOW));
    FreeBanners();
  }
}

TEST_F(BannersTest, FlagsStretchToTheClientWidthAndHeight) {
  const int W = 200, H = 120, mx = 9, my = 4;
  // Left half red, right half blue, so a stretch shows where the halves went.
  const std::vector<int> index =
      OpenBitmaps({MakeBmp24(20, 10, [](int x, int) { return x < 10 ? RED : BLUE; })});
  struct Case {
    int slot, flags, x, y, width, height;
  } cases[] = {
      {3, BANNER_FULL_WIDTH, 0, 55, W, 10},
      {5, BANNER_FULL_HEIGHT, 90, 0, 20, H},
      {8, BANNER_FULL_WIDTH | BANNER_FULL_HEIGHT, 0, 0, W, H},
      {0, BANNER_FULL_WIDTH | BANNER_FULL_HEIGHT, 0, 0, W, H},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " flags " + std::to_string(c.flags));
    Canvas canvas(W, H);
    ASSERT_EQ(PlaceBanner(index[0], c.slot, mx, my, c.flags), 0);
    PaintBanner(canvas.dc, c.slot);
    const int middle = c.x + c.width / 2;
    EXPECT_EQ(canvas.At(c.x, c.y), Pixel(RED));
    EXPECT_EQ(canvas.At(middle - 1, c.y + c.height - 1), Pixel(RED));
    EXPECT_EQ(canvas.At(middle, c.y), Pixel(BLUE));
    EXPECT_EQ(canvas.At(c.x + c.width - 1, c.y + c.height - 1), Pixel(BLUE));
    if (c.y > 0) {
      EXPECT_EQ(canvas.At(c.x, c.y - 1), BLACK_PIXEL);
    }
    if (c.y + c.height < H) {
      EXPECT_EQ(canvas.At(c.x, c.y + c.height), BLACK_PIXEL);
    }
    if (c.x > 0) {
      EXPECT_EQ(canvas.At(c.x - 1, c.y), BLACK_PIXEL);
    }
    FreeBanners();
  }
}

TEST_F(BannersTest, TiledCentreCoversTheClientCutAtTheEdges) {
  // 100 by 50 tiles on 1024 by 738: 11 columns and 15 rows, the last 24 wide and 38 high.
  const int W = 1024, H = 738;
  const std::vector<int> index = OpenBitmaps({MakeBmp24(100, 50, [](int x, int y) {
    if (x == 0 && y == 0) return RED;
    if (x == 99 && y == 49) return GREEN;
    return BLUE;
  })});
  Canvas canvas(W, H);
  ASSERT_EQ(PlaceBanner(index[0], 0, 30, 30, BANNER_TILE), 0);
  PaintBanner(canvas.dc, 0);
  int origins = 0;
  for (int y = 0; y < H; y += 50)
    for (int x = 0; x < W; x += 100) {
      EXPECT_EQ(canvas.At(x, y), Pixel(RED)) << x << "," << y;
      if (x + 99 < W && y + 49 < H) {
        EXPECT_EQ(canvas.At(x + 99, y + 49), Pixel(GREEN)) << x << "," << y;
      }
      ++origins;
    }
  EXPECT_EQ(origins, 11 * 15);
  EXPECT_EQ(canvas.At(W - 1, H - 1), Pixel(BLUE));
  EXPECT_EQ(canvas.At(1023, 0), Pixel(BLUE));
}

TEST_F(BannersTest, PaintOrderPutsCornersOverEdgesOverTheCentre) {
  const int W = 60, H = 60;
  const std::vector<int> index =
      OpenBitmaps({MakeSolidBmp24(40, 40, RED), MakeSolidBmp24(30, 30, GREEN), MakeSolidBmp24(30, 30, BLUE)});
  ASSERT_EQ(PlaceBanner(index[0], 0, 0, 0, 0), 0);  // centre: 10..49
  ASSERT_EQ(PlaceBanner(index[1], 7, 0, 0, 0), 0);  // left middle: y 15..44
  ASSERT_EQ(PlaceBanner(index[2], 8, 0, 0, 0), 0);  // left top: y 0..29
  {
    Canvas canvas(W, H);
    SetBannerDrawOrder(0, 1, 3, 5, 7, 2, 4, 6, 8);
    PaintBanners(canvas.dc);
    EXPECT_EQ(canvas.At(20, 20), Pixel(BLUE));   // corner over edge and centre
    EXPECT_EQ(canvas.At(20, 35), Pixel(GREEN));  // edge over centre
    EXPECT_EQ(canvas.At(45, 45), Pixel(RED));
    EXPECT_EQ(canvas.At(55, 5), BLACK_PIXEL);  // empty slots paint nothing
  }
  {
    Canvas canvas(W, H);
    SetBannerDrawOrder(8, 7, 6, 5, 4, 3, 2, 1, 0);
    PaintBanners(canvas.dc);
    EXPECT_EQ(canvas.At(20, 20), Pixel(RED));
    EXPECT_EQ(canvas.At(5, 35), Pixel(GREEN));
    EXPECT_EQ(canvas.At(5, 5), Pixel(BLUE));
  }
}

TEST_F(BannersTest, WideBitmapOnTheRightIsClippedOnTheLeft) {
  const std::vector<int> index =
      OpenBitmaps({MakeBmp24(80, 10, [](int x, int) { return x < 40 ? RED : GREEN; })});
  Canvas canvas(50, 30);
  ASSERT_EQ(PlaceBanner(index[0], 2, 0, 0, 0), 0);  // x = 50 - 0 - 80 = -30
  PaintBanner(canvas.dc, 2);
  EXPECT_EQ(canvas.At(0, 0), Pixel(RED));
  EXPECT_EQ(canvas.At(9, 0), Pixel(RED));
  EXPECT_EQ(canvas.At(10, 0), Pixel(GREEN));
  EXPECT_EQ(canvas.At(49, 9), Pixel(GREEN));
}

TEST_F(BannersTest, BitmapsWhoseHeadersDoNotFitTheirDataAreRefused) {
  const Bytes good = MakeSolidBmp8(6, 3, GREEN);
  auto damaged = [&good](auto change) {
    Bytes file = good;
    change(file);
    return file;
  };
  struct Case {
    const char* what;
    Bytes file;
    int answer;
  } cases[] = {
      {"8-bit palette", good, 0},
      {"24-bit", MakeSolidBmp24(5, 4, BLUE), 0},
      {"core header", MakeCoreBmp24(3, 2, RED), 0},
      {"pixel offset past the end", damaged([](Bytes& f) { SetLe32(f, BMP_OFFSET_FIELD, uint32_t(f.size()) + 1); }), 1},
      {"pixel offset leaves too few rows", damaged([](Bytes& f) { SetLe32(f, BMP_OFFSET_FIELD, uint32_t(f.size()) - 8); }), 1},
      {"pixel offset inside the colour table", damaged([](Bytes& f) { SetLe32(f, BMP_OFFSET_FIELD, 54); }), 1},
      {"huge pixel offset", damaged([](Bytes& f) { SetLe32(f, BMP_OFFSET_FIELD, 0xFFFFFFF0u); }), 1},
      {"header larger than the file", damaged([](Bytes& f) { SetLe32(f, BMP_INFO_SIZE_FIELD, 0x7FFFFFFF); }), 1},
      {"header smaller than any", damaged([](Bytes& f) { SetLe32(f, BMP_INFO_SIZE_FIELD, 8); }), 1},
      {"colour table past the pixels", damaged([](Bytes& f) { SetLe32(f, BMP_CLR_USED_FIELD, 100000); }), 1},
      {"last pixel byte missing", damaged([](Bytes& f) { f.pop_back(); }), 1},
      {"only the file header", damaged([](Bytes& f) { f.resize(20); }), 1},
      {"empty", Bytes(), 1},
  };
  std::vector<Bytes> files;
  for (const Case& c : cases) files.push_back(c.file);
  const std::vector<int> index = OpenBitmaps(files);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_GE(index[i], 0);
    EXPECT_EQ(PlaceBanner(index[i], 4, 0, 0, 0), cases[i].answer);
    EXPECT_EQ(setup.bannerDC[4] != nullptr, cases[i].answer == 0);
    FreeBanners();
  }
}

TEST_F(BannersTest, MissingEntriesAndSlotsOutsideTheNineAreRefused) {
  const std::vector<int> index = OpenBitmaps({MakeSolidBmp24(4, 4, RED)});
  EXPECT_EQ(LoadPackageBitmap(-1), nullptr);
  EXPECT_EQ(PlaceBanner(-1, 0, 0, 0, 0), 1);
  EXPECT_EQ(PlaceBanner(index[0], -1, 0, 0, 0), 1);
  EXPECT_EQ(PlaceBanner(index[0], 9, 0, 0, 0), 1);
  EXPECT_EQ(PlaceBanner(index[0], 1000, 0, 0, 0), 1);
  for (int slot = 0; slot < BANNER_SLOTS; ++slot) {
    EXPECT_EQ(setup.bannerDC[slot], nullptr);
    EXPECT_EQ(setup.bannerBitmap[slot], nullptr);
  }
}

TEST_F(BannersTest, PlacingIntoAFilledSlotReleasesWhatItHeld) {
  Bytes broken = MakeSolidBmp24(4, 4, RED);
  broken.resize(40);
  const std::vector<int> index =
      OpenBitmaps({MakeSolidBmp24(4, 4, RED), MakeSolidBmp24(8, 6, BLUE), broken});
  ASSERT_EQ(PlaceBanner(index[0], 3, 1, 2, 0), 0);
  HBITMAP firstBitmap = setup.bannerBitmap[3];
  HDC firstDC = setup.bannerDC[3];

  ASSERT_EQ(PlaceBanner(index[1], 3, 5, 6, BANNER_FULL_WIDTH), 0);
  EXPECT_EQ(GetObjectType(firstBitmap), 0u);
  EXPECT_EQ(GetObjectType(firstDC), 0u);
  EXPECT_EQ(setup.bannerWidth[3], 8);
  EXPECT_EQ(setup.bannerHeight[3], 6);
  EXPECT_EQ(setup.bannerMarginX[3], 5);
  EXPECT_EQ(setup.bannerFlags[3], BANNER_FULL_WIDTH);

  // A refused bitmap leaves the slot as it was.
  HBITMAP secondBitmap = setup.bannerBitmap[3];
  EXPECT_EQ(PlaceBanner(index[2], 3, 0, 0, 0), 1);
  EXPECT_EQ(setup.bannerBitmap[3], secondBitmap);
  EXPECT_EQ(GetObjectType(secondBitmap), DWORD(OBJ_BITMAP));
  EXPECT_EQ(setup.bannerWidth[3], 8);
}

TEST_F(BannersTest, FreeBannersReleasesEverySlot) {
  const std::vector<int> index = OpenBitmaps({MakeSolidBmp24(4, 4, RED)});
  std::vector<HGDIOBJ> made;
  for (int slot = 0; slot < BANNER_SLOTS; ++slot) {
    ASSERT_EQ(PlaceBanner(index[0], slot, 0, 0, 0), 0);
    made.push_back(setup.bannerBitmap[slot]);
    made.push_back(setup.bannerDC[slot]);
  }
  FreeBanners();
  for (int slot = 0; slot < BANNER_SLOTS; ++slot) {
    EXPECT_EQ(setup.bannerDC[slot], nullptr);
    EXPECT_EQ(setup.bannerBitmap[slot], nullptr);
  }
  for (HGDIOBJ object : made) EXPECT_EQ(GetObjectType(object), 0u);
}

}  // namespace
