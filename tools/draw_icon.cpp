// Draws the program's icon: a lime music note on a dark green rounded
// square, as an SVG (the scalable icon) and as PNGs of the usual sizes. Both
// come from the one list of shapes below.
//   draw_icon <out folder>   ->  cantolux.svg, cantolux-<size>.png
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Keeps the note as one list of shapes on a 256-unit square and renders it twice: svg() prints it
// as markup and png() paints it with a scaled QPainter. main() writes the SVG once, then one PNG
// per size, and stops at the first failure. The background square's position, radius and edge
// width are written out in both functions, so a change to one needs the same change in the other.
constexpr int kCanvas = 256;
const QColor kTop(0x2b, 0x4a, 0x2f), kBottom(0x0f, 0x1f, 0x12), kEdge(0x0a, 0x14, 0x0b);
const QColor kLime(0x39, 0xff, 0x5a);

struct Circle {
    int cx, cy, r;
};
const Circle kHeads[] = {{92, 178, 28}, {178, 154, 28}};
// Each stem overlaps its head so that no gap shows: the first head reaches x = 92 + 28 = 120, and
// its stem starts at 108.
const QRect kStems[] = {{108, 58, 14, 122}, {194, 40, 14, 116}};
const QPolygon kBeam({QPoint(108, 58), QPoint(208, 40), QPoint(208, 72), QPoint(108, 90)});

QString svg() {
    QString s = QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                        "viewBox=\"0 0 %1 %1\">\n")
                    .arg(kCanvas);
    s += QString("<defs><linearGradient id=\"bg\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                 "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
                 "</linearGradient></defs>\n")
             .arg(kTop.name(), kBottom.name());
    s += QString("<rect x=\"16\" y=\"16\" width=\"224\" height=\"224\" rx=\"44\" fill=\"url(#bg)\" "
                 "stroke=\"%1\" stroke-width=\"4\"/>\n")
             .arg(kEdge.name());
    for (const Circle& c : kHeads)
        s += QString("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                 .arg(c.cx)
                 .arg(c.cy)
                 .arg(c.r)
                 .arg(kLime.name());
    for (const QRect& r : kStems)
        s += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                 .arg(r.x())
                 .arg(r.y())
                 .arg(r.width())
                 .arg(r.height())
                 .arg(kLime.name());
    QString points;
    for (const QPoint& p : kBeam)
        points += QString("%1,%2 ").arg(p.x()).arg(p.y());
    s += QString("<polygon points=\"%1\" fill=\"%2\"/>\n").arg(points.trimmed(), kLime.name());
    s += "</svg>\n";
    return s;
}

QImage png(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates are canvas units. At size 32 a unit is 1/8 pixel, so the 4-unit
    // edge comes out half a pixel wide.
    p.scale(qreal(size) / kCanvas, qreal(size) / kCanvas);
    // Runs from the square's top, 16, to its bottom, 240, as the SVG gradient does by spanning the
    // shape it fills.
    QLinearGradient g(0, 16, 0, 240);
    g.setColorAt(0, kTop);
    g.setColorAt(1, kBottom);
    p.setPen(QPen(kEdge, 4));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 44, 44);
    // Without this the note would get the dark edge as well, which it does not have in the SVG.
    p.setPen(Qt::NoPen);
    p.setBrush(kLime);
    for (const Circle& c : kHeads)
        p.drawEllipse(QPoint(c.cx, c.cy), c.r, c.r);
    for (const QRect& r : kStems)
        p.drawRect(r);
    p.drawPolygon(kBeam);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QFile file(out + "/cantolux.svg");
    if (!file.open(QIODevice::WriteOnly) || file.write(svg().toUtf8()) < 0) return 1;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        if (!png(size).save(QString("%1/cantolux-%2.png").arg(out).arg(size))) return 1;
    return 0;
}
