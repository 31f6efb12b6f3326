// Draws the program's two mouse cursors and writes them as Windows .cur files
// (32 x 32, 256-colour palette, AND mask):
//   draw_cursors <hand.cur> <green_arrow.cur>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds each cursor as a grid of palette indexes and then serialises it. hand() and greenArrow()
// test every pixel centre against simple shapes, fill the hits with an index of 2 or more, and let
// outline() turn the border into index 1. writeCur() takes the finished grid with a palette and a
// hotspot and lays out the whole file in one string before opening it. The drawing functions and
// the palettes in main() must agree on the index numbers.
constexpr int kSize = 32;

struct Rgb {
    uint8_t r, g, b;
};

// Pixels: -1 transparent, else a palette index.
using Canvas = std::vector<int>;

// Even-odd test: a ray from the point to the right flips `in` at each side it crosses, so an odd
// count means inside. Sides with yi equal to yj fail the first comparison, which keeps the
// division from meeting zero.
bool inside(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        auto [xi, yi] = poly[i];
        auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

bool inRoundRect(double x, double y, double l, double t, double r, double b, double rad) {
    if (x < l || x > r || y < t || y > b) return false;
    // The point is clamped to the rectangle shrunk by rad, so the distance only rounds the
    // corners. For the index finger, (9.5, 1.5) clamps to (11.5, 3.5): the squared distance 8
    // exceeds 6.25, so the pixel is out.
    double cx = std::min(std::max(x, l + rad), r - rad);
    double cy = std::min(std::max(y, t + rad), b - rad);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
}

// Every filled pixel next to an empty one becomes the outline colour.
void outline(Canvas& c, int fillMin, int outlineIndex) {
    Canvas copy = c;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (copy[y * kSize + x] < fillMin) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    // Outside the grid counts as empty. A diagonal neighbour alone makes no edge;
                    // it takes one that shares a side.
                    if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize || copy[ny * kSize + nx] < 0)
                        edge = edge || (dx == 0 || dy == 0);
                }
            if (edge) c[y * kSize + x] = outlineIndex;
        }
}

bool writeCur(const std::string& path, const Canvas& c, const std::vector<Rgb>& palette, int hx,
              int hy) {
    std::string out;
    auto u16 = [&](uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
    // The mask has 32 bits, 4 bytes, per row. Both row lengths are multiples of 4, so the rows
    // need no padding.
    const uint32_t xorBytes = kSize * kSize, andBytes = kSize * 4;
    const uint32_t imageBytes = 40 + 256 * 4 + xorBytes + andBytes;
    u16(0), u16(2), u16(1); // reserved, type 2 = cursor, one image
    out += char(kSize), out += char(kSize), out += char(0), out += char(0);
    u16(uint16_t(hx)), u16(uint16_t(hy)); // hotspot
    // The image starts at byte 22, after the 6-byte file header and this 16-byte entry.
    u32(imageBytes), u32(22);
    u32(40), u32(kSize), u32(kSize * 2), u16(1), u16(8); // BITMAPINFOHEADER, height doubled
    u32(0), u32(xorBytes + andBytes), u32(0), u32(0), u32(256), u32(0);
    for (int i = 0; i < 256; ++i) {
        // The header promises 256 colours, so a short palette is filled up with black.
        Rgb p = i < int(palette.size()) ? palette[i] : Rgb{0, 0, 0};
        out += char(p.b), out += char(p.g), out += char(p.r), out += char(0);
    }
    // Transparent pixels are stored as index 0, which must stay black: where the mask bit is 1 the
    // colour is XORed onto the screen, and black leaves it unchanged.
    for (int y = kSize - 1; y >= 0; --y) // rows bottom-up
        for (int x = 0; x < kSize; ++x)
            out += char(std::max(c[y * kSize + x], 0));
    for (int y = kSize - 1; y >= 0; --y)
        for (int byte = 0; byte < 4; ++byte) {
            uint8_t bits = 0;
            for (int k = 0; k < 8; ++k)
                if (c[y * kSize + byte * 8 + k] < 0) bits |= uint8_t(0x80 >> k); // 1 = transparent
            out += char(bits);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write; buffered data can
    // also fail here.
    return std::fclose(f) == 0 && ok;
}

Canvas greenArrow() {
    Canvas c(kSize * kSize, -1);
    std::vector<std::pair<double, double>> arrow = {
        {0.5, 0.5}, {0.5, 21.5}, {5.5, 17.0}, {9.0, 25.0}, {12.5, 23.5}, {9.0, 15.8}, {15.5, 15.8}};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (inside(arrow, x + 0.5, y + 0.5))
                c[y * kSize + x] = 2 + std::min(5, (x + y) / 6); // green shades
    outline(c, 2, 1);
    return c;
}

Canvas hand() {
    Canvas c(kSize * kSize, -1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double px = x + 0.5, py = y + 0.5;
            bool in = inRoundRect(px, py, 9, 1, 14, 17, 2.5) ||    // index finger
                      inRoundRect(px, py, 14, 8, 18.5, 18, 2.2) || // middle finger
                      inRoundRect(px, py, 18.5, 9, 23, 19, 2.2) || // ring finger
                      inRoundRect(px, py, 23, 11, 27, 20, 2.0) ||  // little finger
                      inRoundRect(px, py, 9, 14, 27, 29, 4.0) ||   // palm
                      inside({{9.5, 20.0}, {4.0, 14.5}, {2.0, 16.5}, {8.5, 26.0}}, px, py); // thumb
            if (in) c[y * kSize + x] = 2;
        }
    outline(c, 2, 1);
    // Creases between the fingers.
    for (int y = 11; y < 17; ++y) {
        // Drawn after outline(), so a crease may replace outline pixels, but transparent ones stay
        // transparent.
        c[y * kSize + 14] = c[y * kSize + 14] >= 0 ? 3 : -1;
        c[y * kSize + 18] = c[y * kSize + 18] >= 0 ? 3 : -1;
        c[y * kSize + 23] = y > 12 && c[y * kSize + 23] >= 0 ? 3 : c[y * kSize + 23];
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <hand.cur> <green_arrow.cur>\n", argv[0]);
        return 2;
    }
    std::vector<Rgb> handPalette = {{0, 0, 0}, {16, 16, 16}, {255, 255, 255}, {150, 150, 150}};
    std::vector<Rgb> arrowPalette = {{0, 0, 0},     {0, 60, 10},   {120, 255, 120}, {90, 235, 90},
                                     {60, 210, 70}, {40, 185, 55}, {25, 160, 40},   {15, 135, 30}};
    // The hotspots are the fingertip (11, 1) and the arrow's tip (0, 0).
    if (!writeCur(argv[1], hand(), handPalette, 11, 1)) return 1;
    if (!writeCur(argv[2], greenArrow(), arrowPalette, 0, 0)) return 1;
    return 0;
}
