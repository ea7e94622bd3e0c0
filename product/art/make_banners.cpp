// make_banners: draws Zentoquad's four setup banners as 8-bit palette BMP
// files, and the program's icon, the same bytes on every run and every host.
//
//   make_banners FOLDER           writes the five files into FOLDER
//   make_banners --check FOLDER   answers 1 when a file in FOLDER differs
//
// Everything is integer arithmetic, so no floating-point mode of a host can
// change a pixel. Shapes are sampled 4 x 4 times per pixel; a pixel takes the
// colour that covers most of it, at the brightness of its coverage, which
// gives soft edges on the black window background without mixing colours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SUBSAMPLES = 4;
constexpr int SUBPIXELS = SUBSAMPLES * SUBSAMPLES;
// Sample positions are kept in units of 1/UNIT pixel: the centre of sub-sample
// s of pixel x lies at UNIT * x + 2 * s + 1.
constexpr int UNIT = 2 * SUBSAMPLES;

// Colour ramps: palette index 0 is black, then LEVELS brightness steps of each
// ramp colour, so that 1 + RAMP_COUNT * LEVELS entries fill the palette.
enum Ramp { INK_NONE, INK_WHITE, INK_TEAL, INK_ORANGE, INK_GREEN, INK_VIOLET, RAMP_COUNT = INK_VIOLET };
constexpr int LEVELS = 51;
static_assert(1 + RAMP_COUNT * LEVELS == 256, "the ramps fill an 8-bit palette exactly");

struct Rgb {
  int r, g, b;
};
constexpr Rgb RAMP_COLOURS[RAMP_COUNT + 1] = {
    {0, 0, 0}, {236, 236, 232}, {48, 192, 216}, {250, 152, 44}, {132, 206, 84}, {122, 126, 244},
};

// A drawing surface of ramp numbers, one per sub-sample.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;  // width * height * SUBPIXELS
};

Canvas CreateCanvas(int width, int height) {
  Canvas c;
  c.width = width;
  c.height = height;
  c.ink.assign(size_t(width) * height * SUBPIXELS, INK_NONE);
  return c;
}

// Calls inside(X, Y) for every sub-sample of the pixel box [x0, x1) x [y0, y1)
// and paints the ones it accepts.
template <typename Inside>
void FillShape(Canvas& c, int x0, int y0, int x1, int y1, Ramp ink, Inside inside) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > c.width) x1 = c.width;
  if (y1 > c.height) y1 = c.height;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int sy = 0; sy < SUBSAMPLES; ++sy)
        for (int sx = 0; sx < SUBSAMPLES; ++sx)
          if (inside(UNIT * x + 2 * sx + 1, UNIT * y + 2 * sy + 1))
            c.ink[(size_t(y) * c.width + x) * SUBPIXELS + sy * SUBSAMPLES + sx] = uint8_t(ink);
}

void FillRect(Canvas& c, int x, int y, int w, int h, Ramp ink) {
  FillShape(c, x, y, x + w, y + h, ink, [](int, int) { return true; });
}

// A square standing on its corner: |dx| + |dy| <= radius around (cx, cy).
void FillDiamond(Canvas& c, int cx, int cy, int radius, Ramp ink) {
  FillShape(c, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, ink, [=](int X, int Y) {
    return std::abs(X - UNIT * cx) + std::abs(Y - UNIT * cy) <= UNIT * radius;
  });
}

// A ring between two radii given in 1/UNIT pixels around a pixel corner.
void FillRing(Canvas& c, int cx, int cy, int inner, int outer, Ramp ink) {
  int reach = outer / UNIT + 1;
  FillShape(c, cx - reach, cy - reach, cx + reach, cy + reach, ink, [=](int X, int Y) {
    long dx = X - UNIT * cx, dy = Y - UNIT * cy;
    long d2 = dx * dx + dy * dy;
    return d2 <= long(outer) * outer && d2 >= long(inner) * inner;
  });
}

// The letters, drawn by hand on a grid: rows from the cap line down, "|"
// between rows, "#" a dot. Rows 0 to 6 stand on the baseline, rows 7 and 8
// are descenders. A glyph is as wide as its first row.
struct Glyph {
  char ch;
  const char* rows;
};
constexpr int GLYPH_ROWS = 9;

constexpr Glyph FONT[] = {
    {' ', "...|...|...|...|...|...|..."},
    {'.', ".|.|.|.|.|.|#"},
    {',', "..|..|..|..|..|.#|.#|#."},
    {'-', "....|....|....|####"},
    {':', ".|.|#|.|.|#|."},
    {'!', "#|#|#|#|#|.|#"},
    {'\'', "#|#"},
    {'/', "....#|...#.|...#.|..#..|.#...|.#...|#...."},
    {'0', ".###.|#...#|#..##|#.#.#|##..#|#...#|.###."},
    {'1', ".#.|##.|.#.|.#.|.#.|.#.|###"},
    {'2', ".###.|#...#|....#|...#.|..#..|.#...|#####"},
    {'3', "####.|....#|....#|.###.|....#|....#|####."},
    {'4', "...#.|..##.|.#.#.|#..#.|#####|...#.|...#."},
    {'5', "#####|#....|####.|....#|....#|#...#|.###."},
    {'6', ".###.|#....|#....|####.|#...#|#...#|.###."},
    {'7', "#####|....#|...#.|..#..|.#...|.#...|.#..."},
    {'8', ".###.|#...#|#...#|.###.|#...#|#...#|.###."},
    {'9', ".###.|#...#|#...#|.####|....#|....#|.###."},
    {'A', ".###.|#...#|#...#|#####|#...#|#...#|#...#"},
    {'B', "####.|#...#|#...#|####.|#...#|#...#|####."},
    {'C', ".###.|#...#|#....|#....|#....|#...#|.###."},
    {'D', "####.|#...#|#...#|#...#|#...#|#...#|####."},
    {'E', "#####|#....|#....|####.|#....|#....|#####"},
    {'F', "#####|#....|#....|####.|#....|#....|#...."},
    {'G', ".###.|#...#|#....|#.###|#...#|#...#|.####"},
    {'H', "#...#|#...#|#...#|#####|#...#|#...#|#...#"},
    {'I', "###|.#.|.#.|.#.|.#.|.#.|###"},
    {'J', "..###|...#.|...#.|...#.|#..#.|#..#.|.##.."},
    {'K', "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#"},
    {'L', "#....|#....|#....|#....|#....|#....|#####"},
    {'M', "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#"},
    {'N', "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#"},
    {'O', ".###.|#...#|#...#|#...#|#...#|#...#|.###."},
    {'P', "####.|#...#|#...#|####.|#....|#....|#...."},
    {'Q', ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#"},
    {'R', "####.|#...#|#...#|####.|#.#..|#..#.|#...#"},
    {'S', ".####|#....|#....|.###.|....#|....#|####."},
    {'T', "#####|..#..|..#..|..#..|..#..|..#..|..#.."},
    {'U', "#...#|#...#|#...#|#...#|#...#|#...#|.###."},
    {'V', "#...#|#...#|#...#|#...#|#...#|.#.#.|..#.."},
    {'W', "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#."},
    {'X', "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#"},
    {'Y', "#...#|#...#|.#.#.|..#..|..#..|..#..|..#.."},
    {'Z', "#####|....#|...#.|..#..|.#...|#....|#####"},
    {'a', ".....|.....|.###.|....#|.####|#...#|.####"},
    {'b', "#....|#....|####.|#...#|#...#|#...#|####."},
    {'c', "....|....|.###|#...|#...|#...|.###"},
    {'d', "....#|....#|.####|#...#|#...#|#...#|.####"},
    {'e', ".....|.....|.###.|#...#|#####|#....|.###."},
    {'f', "..##|.#..|####|.#..|.#..|.#..|.#.."},
    {'g', ".....|.....|.####|#...#|#...#|#...#|.####|....#|.###."},
    {'h', "#....|#....|####.|#...#|#...#|#...#|#...#"},
    {'i', "#|.|#|#|#|#|#"},
    {'j', "..#|...|..#|..#|..#|..#|..#|..#|##."},
    {'k', "#...|#...|#..#|#.#.|##..|#.#.|#..#"},
    {'l', "#.|#.|#.|#.|#.|#.|.#"},
    {'m', ".....|.....|##.#.|#.#.#|#.#.#|#.#.#|#.#.#"},
    {'n', ".....|.....|####.|#...#|#...#|#...#|#...#"},
    {'o', ".....|.....|.###.|#...#|#...#|#...#|.###."},
    {'p', ".....|.....|####.|#...#|#...#|#...#|####.|#....|#...."},
    {'q', ".....|.....|.####|#...#|#...#|#...#|.####|....#|....#"},
    {'r', "....|....|#.##|##..|#...|#...|#..."},
    {'s', ".....|.....|.####|#....|.###.|....#|####."},
    {'t', ".#..|.#..|####|.#..|.#..|.#..|..##"},
    {'u', ".....|.....|#...#|#...#|#...#|#...#|.####"},
    {'v', ".....|.....|#...#|#...#|#...#|.#.#.|..#.."},
    {'w', ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#."},
    {'x', ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#"},
    {'y', ".....|.....|#...#|#...#|#...#|#...#|.####|....#|.###."},
    {'z', ".....|.....|#####|...#.|..#..|.#...|#####"},
};

const Glyph* FindGlyph(char ch) {
  for (const Glyph& g : FONT)
    if (g.ch == ch) return &g;
  return nullptr;
}

int MeasureGlyph(const Glyph& g) {
  const char* bar = std::strchr(g.rows, '|');
  return bar != nullptr ? int(bar - g.rows) : int(std::strlen(g.rows));
}

// Width in pixels of a text at a scale, one font dot of space between glyphs.
int MeasureText(const char* text, int scale) {
  int dots = 0;
  for (const char* p = text; *p != 0; ++p) {
    const Glyph* g = FindGlyph(*p);
    if (g == nullptr) continue;
    if (p != text) dots += 1;
    dots += MeasureGlyph(*g);
  }
  return dots * scale;
}

// Draws a text with its cap line at y; each font dot is scale x scale pixels.
void DrawText(Canvas& c, int x, int y, const char* text, int scale, Ramp ink) {
  for (const char* p = text; *p != 0; ++p) {
    const Glyph* g = FindGlyph(*p);
    if (g == nullptr) {
      std::fprintf(stderr, "make_banners: no glyph for '%c'\n", *p);
      std::exit(1);
    }
    int width = MeasureGlyph(*g);
    int row = 0, col = 0;
    for (const char* d = g->rows; *d != 0 && row < GLYPH_ROWS; ++d) {
      if (*d == '|') {
        ++row;
        col = 0;
        continue;
      }
      if (*d == '#') FillRect(c, x + col * scale, y + row * scale, scale, scale, ink);
      ++col;
    }
    x += (width + 1) * scale;
  }
}

void DrawCentredText(Canvas& c, int y, const char* text, int scale, Ramp ink) {
  DrawText(c, (c.width - MeasureText(text, scale)) / 2, y, text, scale, ink);
}

// The product banner: the name over a bar of the four quadrant colours.
Canvas DrawProductBanner() {
  Canvas c = CreateCanvas(218, 65);
  DrawText(c, 4, 7, "ZENTOQUAD", 4, INK_TEAL);
  DrawText(c, 3, 6, "ZENTOQUAD", 4, INK_WHITE);
  const Ramp bars[] = {INK_TEAL, INK_ORANGE, INK_GREEN, INK_VIOLET};
  for (int i = 0; i < 4; ++i) FillRect(c, 3 + i * 54, 41, 50, 3, bars[i]);
  DrawCentredText(c, 51, "PLANNING IN FOUR QUADRANTS", 1, INK_TEAL);
  return c;
}

// The slogan, two lines set flush right towards the corner it stands in.
Canvas DrawSlogan() {
  Canvas c = CreateCanvas(370, 96);
  const char* first = "EVERY PLAN";
  const char* second = "HAS FOUR SIDES";
  DrawText(c, c.width - 6 - MeasureText(first, 4), 14, first, 4, INK_WHITE);
  DrawText(c, c.width - 6 - MeasureText(second, 4), 54, second, 4, INK_ORANGE);
  return c;
}

// The web address after a small globe.
Canvas DrawWebAddress() {
  Canvas c = CreateCanvas(246, 20);
  FillRing(c, 10, 10, UNIT * 7, UNIT * 9, INK_TEAL);
  FillRect(c, 2, 9, 16, 2, INK_TEAL);
  FillRect(c, 9, 2, 2, 16, INK_TEAL);
  DrawText(c, 26, 1, "www.rynsoft.example", 2, INK_WHITE);
  return c;
}

// The company logo: four squares on their corners, one per quadrant colour,
// above the company name.
Canvas DrawLogo() {
  Canvas c = CreateCanvas(220, 156);
  FillDiamond(c, 110, 32, 24, INK_TEAL);
  FillDiamond(c, 136, 58, 24, INK_ORANGE);
  FillDiamond(c, 110, 84, 24, INK_GREEN);
  FillDiamond(c, 84, 58, 24, INK_VIOLET);
  DrawCentredText(c, 122, "RYN SOFTWARE", 2, INK_WHITE);
  return c;
}

void PutLe16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// Palette index of a pixel: the colour covering most of its sub-samples, as
// bright as its share of them.
uint8_t ResolvePixel(const Canvas& c, int x, int y) {
  int counts[RAMP_COUNT + 1] = {};
  const uint8_t* sub = &c.ink[(size_t(y) * c.width + x) * SUBPIXELS];
  for (int i = 0; i < SUBPIXELS; ++i) counts[sub[i]] += 1;
  int best = INK_NONE;
  for (int r = 1; r <= RAMP_COUNT; ++r)
    if (counts[r] > counts[best] || (best == INK_NONE && counts[r] > 0)) best = r;
  if (best == INK_NONE) return 0;
  int level = (counts[best] * LEVELS + SUBPIXELS / 2) / SUBPIXELS;
  if (level < 1) level = 1;
  return uint8_t(1 + (best - 1) * LEVELS + (level - 1));
}

// The device-independent bitmap of a canvas: the 40-byte info header, 256
// palette entries and bottom-up rows of palette indexes padded to four bytes.
// An icon image states twice the height and follows it with its mask.
void AppendDib(std::vector<uint8_t>& out, const Canvas& c, bool forIcon) {
  const uint32_t stride = (uint32_t(c.width) + 3) & ~3u;
  const uint32_t maskStride = (uint32_t(c.width) + 31) / 32 * 4;
  const uint32_t imageBytes = stride * uint32_t(c.height) + (forIcon ? maskStride * uint32_t(c.height) : 0);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(c.width));
  PutLe32(out, uint32_t(c.height) * (forIcon ? 2 : 1));
  PutLe16(out, 1);
  PutLe16(out, 8);
  PutLe32(out, 0);  // BI_RGB
  PutLe32(out, imageBytes);
  PutLe32(out, forIcon ? 0 : 2835);  // 72 dpi
  PutLe32(out, forIcon ? 0 : 2835);
  PutLe32(out, 256);
  PutLe32(out, 0);
  out.push_back(0), out.push_back(0), out.push_back(0), out.push_back(0);
  for (int r = 1; r <= RAMP_COUNT; ++r)
    for (int level = 1; level <= LEVELS; ++level) {
      const Rgb& base = RAMP_COLOURS[r];
      out.push_back(uint8_t(base.b * level / LEVELS));
      out.push_back(uint8_t(base.g * level / LEVELS));
      out.push_back(uint8_t(base.r * level / LEVELS));
      out.push_back(0);
    }
  for (int y = c.height - 1; y >= 0; --y) {
    for (int x = 0; x < c.width; ++x) out.push_back(ResolvePixel(c, x, y));
    for (uint32_t pad = uint32_t(c.width); pad < stride; ++pad) out.push_back(0);
  }
  if (!forIcon) return;
  // The mask: a set bit leaves the desktop showing through the black.
  for (int y = c.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < c.width; ++x)
      if (ResolvePixel(c, x, y) == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
}

// A BMP file: the 14-byte file header before the bitmap.
std::vector<uint8_t> EncodeBmp(const Canvas& c) {
  std::vector<uint8_t> dib;
  AppendDib(dib, c, false);
  const uint32_t offBits = 14 + 40 + 256 * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, uint32_t(14 + dib.size()));
  PutLe32(out, 0);
  PutLe32(out, offBits);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// An icon file with one image per canvas, each a bitmap and its mask.
std::vector<uint8_t> EncodeIcon(const Canvas* images, int count) {
  std::vector<std::vector<uint8_t>> dibs(count);
  for (int i = 0; i < count; ++i) AppendDib(dibs[i], images[i], true);
  std::vector<uint8_t> out;
  PutLe16(out, 0);
  PutLe16(out, 1);
  PutLe16(out, unsigned(count));
  uint32_t offset = 6 + 16 * uint32_t(count);
  for (int i = 0; i < count; ++i) {
    out.push_back(uint8_t(images[i].width));
    out.push_back(uint8_t(images[i].height));
    out.push_back(0);  // 256 colours
    out.push_back(0);
    PutLe16(out, 1);
    PutLe16(out, 8);
    PutLe32(out, uint32_t(dibs[i].size()));
    PutLe32(out, offset);
    offset += uint32_t(dibs[i].size());
  }
  for (const std::vector<uint8_t>& dib : dibs) out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// The program's icon: the logo's four squares, at 32 and at 16 pixels.
Canvas DrawIconImage(int size) {
  Canvas c = CreateCanvas(size, size);
  int half = size / 2, step = size / 4, radius = size / 4 - 1;
  FillDiamond(c, half, step, radius, INK_TEAL);
  FillDiamond(c, half + step, half, radius, INK_ORANGE);
  FillDiamond(c, half, half + step, radius, INK_GREEN);
  FillDiamond(c, half - step, half, radius, INK_VIOLET);
  return c;
}

std::vector<uint8_t> EncodeProgramIcon() {
  const Canvas images[] = {DrawIconImage(32), DrawIconImage(16)};
  return EncodeIcon(images, 2);
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 1;
  data.clear();
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + got);
  int failed = std::ferror(f);
  std::fclose(f);
  return failed ? 1 : 0;
}

int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 1;
  size_t put = std::fwrite(data.data(), 1, data.size(), f);
  int failed = std::fclose(f) != 0 || put != data.size();
  return failed;
}

std::vector<uint8_t> EncodeLogo() { return EncodeBmp(DrawLogo()); }
std::vector<uint8_t> EncodeWebAddress() { return EncodeBmp(DrawWebAddress()); }
std::vector<uint8_t> EncodeSlogan() { return EncodeBmp(DrawSlogan()); }
std::vector<uint8_t> EncodeProductBanner() { return EncodeBmp(DrawProductBanner()); }

struct Artwork {
  const char* fileName;
  std::vector<uint8_t> (*encode)();
};

constexpr Artwork ARTWORK[] = {
    {"KX_logo.bmp", EncodeLogo},
    {"url.bmp", EncodeWebAddress},
    {"velk.bmp", EncodeSlogan},
    {"zentoquad.bmp", EncodeProductBanner},
    {"zentoquad.ico", EncodeProgramIcon},
};

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fputs("usage: make_banners FOLDER\n       make_banners --check FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[argc - 1];
  int failures = 0;
  for (const Artwork& a : ARTWORK) {
    std::vector<uint8_t> bytes = a.encode();
    std::string path = folder + "/" + a.fileName;
    if (check) {
      std::vector<uint8_t> onDisk;
      if (ReadWholeFile(path, onDisk) != 0 || onDisk != bytes) {
        std::fprintf(stderr, "make_banners: %s differs from what make_banners draws\n", path.c_str());
        failures += 1;
      }
    } else if (WriteWholeFile(path, bytes) != 0) {
      std::fprintf(stderr, "make_banners: cannot write %s\n", path.c_str());
      failures += 1;
    }
  }
  return failures == 0 ? 0 : 1;
}
