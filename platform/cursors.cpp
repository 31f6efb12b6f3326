/*
 * Decodes the first image of a .cur file by hand into an ARGB picture and makes a cursor of it
 * with the stored hotspot. The file is read whole; its header fields give the places of palette,
 * pixels and mask, and a header that does not fit returns nothing before a pixel is read. Colour
 * rows and the one-bit mask then decide each pixel together.
 */
#include "platform/cursors.h"

#include "platform/bytes.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

namespace {

uint32_t le32(const QByteArray& b, int at) {
    return bytes::littleEndian32(b.constData() + at);
}
uint16_t le16(const QByteArray& b, int at) {
    return bytes::littleEndian16(b.constData() + at);
}

} // namespace

std::optional<QCursor> loadCursorFromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray b = f.readAll();
    // Header: reserved 0, type 2 (cursor), count; then 16-byte directory entries.
    if (b.size() < 22 || le16(b, 0) != 0 || le16(b, 2) != 2 || le16(b, 4) < 1) return std::nullopt;
    const int hotX = le16(b, 10), hotY = le16(b, 12);
    const uint32_t bytes = le32(b, 14), offset = le32(b, 18);
    if (offset + 40 > uint32_t(b.size()) || bytes > uint32_t(b.size()) - offset)
        return std::nullopt;
    const int w = int(le32(b, offset + 4));
    const int h = int(le32(b, offset + 8)) / 2; // colour and mask stacked
    const int bpp = le16(b, offset + 14);
    if (w <= 0 || w > 256 || h <= 0 || h > 256 || (bpp != 8 && bpp != 32)) return std::nullopt;
    uint32_t colours = le32(b, offset + 32);
    // A stored count of 0 stands for the full palette of an 8-bit image.
    if (bpp == 8 && colours == 0) colours = 256;
    const int paletteAt = int(offset + le32(b, offset));
    const int pixelsAt = paletteAt + (bpp == 8 ? int(colours) * 4 : 0);
    // Rows are padded to whole 4-byte units: 33 pixels at 8 bits are 264 bits, so 9 units or 36
    // bytes; the mask row for them takes 8 bytes.
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    const int maskRow = ((w + 31) / 32) * 4;
    const int maskAt = pixelsAt + rowBytes * h;
    if (maskAt + maskRow * h > b.size()) return std::nullopt;
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y; // bottom-up
        for (int x = 0; x < w; ++x) {
            QRgb c;
            if (bpp == 8) {
                int i = uint8_t(b[pixelsAt + row * rowBytes + x]);
                int at = paletteAt + i * 4;
                c = qRgb(uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at]));
            } else {
                int at = pixelsAt + row * rowBytes + x * 4;
                c = qRgba(uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at]),
                          uint8_t(b[at + 3]));
            }
            // Mask bits run from the top bit down: x = 10 is byte 1, shifted right by 5. A set bit
            // clears the pixel, whatever alpha a 32-bit image stores.
            bool transparent = (uint8_t(b[maskAt + row * maskRow + x / 8]) >> (7 - x % 8)) & 1;
            img.setPixel(x, y, transparent ? qRgba(0, 0, 0, 0) : (bpp == 8 ? c | 0xFF000000u : c));
        }
    }
    return QCursor(QPixmap::fromImage(img), hotX, hotY);
}
