// Draws the skin of every window (backgrounds, button faces, logo, slider)
// as PNG files at 1x and 2x, for the build to compile in as Qt resources.
//   draw_skin <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace {

// Sends every image through save(), which makes a 1x and a 2x canvas and calls a drawing function
// on each in the same unscaled coordinates. The window backgrounds are layered from body() and
// well(), while face() turns one glyph into four button images by way of roundButton(). main()
// sets the output folder and creates it before the first image, because save() reads it for each
// file it writes.
QString g_out;

using Draw = std::function<void(QPainter&, const QSizeF&)>;

// `draw` runs once per scale and gets the same size both times, since the scale sits in the
// painter. A drawing function therefore works in logical units and should give the same picture on
// each call.
void save(const QString& name, QSize size, const Draw& draw) {
    for (int scale : {1, 2}) {
        QImage img(size * scale, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        draw(p, QSizeF(size));
        p.end();
        // Qt looks for the @2x suffix beside the plain name when it loads an image for a
        // high-density screen.
        img.save(g_out + "/" + name + (scale == 2 ? "@2x.png" : ".png"));
    }
}

const QColor kLime(57, 255, 90);
const QColor kSteelTop(70, 80, 94);
const QColor kSteelBottom(24, 28, 34);

// The metal body every window shares, with a title strip.
void body(QPainter& p, const QSizeF& s, bool titleStrip = true) {
    // The half-unit inset puts the 1-wide pen on whole pixels at 1x and keeps the outline inside
    // the image.
    QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, kSteelTop);
    g.setColorAt(0.18, QColor(46, 53, 63));
    g.setColorAt(1, kSteelBottom);
    p.setPen(QPen(QColor(10, 12, 15), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 9, 9);
    // brushed lines
    p.setPen(QPen(QColor(255, 255, 255, 7), 1));
    for (int y = 3; y < s.height() - 3; y += 2)
        p.drawLine(QPointF(4, y), QPointF(s.width() - 4, y));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    // A light rim one unit inside the dark outline; its radius is one less, so the two corners run
    // parallel.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    if (titleStrip) {
        // The green has faded to nothing at 28, just before the strip's rectangle ends at 3 + 26 =
        // 29, so no lower edge shows.
        QLinearGradient t(0, 0, 0, 28);
        t.setColorAt(0, QColor(120, 220, 120, 60));
        t.setColorAt(1, QColor(20, 60, 20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(t);
        p.drawRoundedRect(QRectF(3, 3, s.width() - 6, 26), 7, 7);
    }
}

// A recessed dark panel.
void well(QPainter& p, const QRectF& r, qreal radius, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 35), 1));
    p.setBrush(Qt::NoBrush);
    // The light line just below the panel makes it look sunken. It is shortened by the radius at
    // both ends to stay clear of the round corners.
    p.drawLine(QPointF(r.left() + radius, r.bottom() + 1),
               QPointF(r.right() - radius, r.bottom() + 1));
}

// The panels have fixed coordinates that suit the 373-wide image asked for in main(): 8 + 357
// leaves a margin of 8 at the right. With another size only the body, the caption and the lower
// right screw would follow.
void mainBackground(QPainter& p, const QSizeF& s) {
    body(p, s);
    QFont f("DejaVu Sans", 8, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(f);
    p.setPen(QColor(190, 230, 190));
    p.drawText(QRectF(0, 6, s.width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, "CANTOLUX");
    // the display: clock, title and information
    well(p, QRectF(8, 44, 357, 44), 5, QColor(3, 22, 8), QColor(1, 9, 3));
    p.setPen(QPen(QColor(57, 255, 90, 30), 1));
    // Faint vertical lines from x = 10 to 361, inside the display panel, which spans 8 to 365.
    for (int x = 10; x < 363; x += 3)
        p.drawLine(QPointF(x, 46), QPointF(x, 86));
    // the position bar's groove
    well(p, QRectF(12, 90, 350, 17), 8, QColor(10, 12, 14), QColor(34, 38, 44));
    // the frame of the lyric line
    well(p, QRectF(8, 147, 357, 57), 6, QColor(8, 10, 12), QColor(30, 34, 40));
    // screws
    for (QPointF c : {QPointF(8, 8), QPointF(s.width() - 8, s.height() - 8)}) {
        QRadialGradient rg(c, 3);
        rg.setColorAt(0, QColor(200, 200, 200));
        rg.setColorAt(1, QColor(60, 60, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(rg);
        p.drawEllipse(c, 2.5, 2.5);
    }
}

void satelliteBackground(QPainter& p, const QSizeF& s) {
    body(p, s);
    // A light plate under the title, which is black when the window is
    // active and green when it is not.
    QLinearGradient plate(0, 4, 0, 26);
    plate.setColorAt(0, QColor(232, 240, 232));
    plate.setColorAt(1, QColor(178, 196, 180));
    p.setPen(QPen(QColor(20, 30, 22), 1));
    p.setBrush(plate);
    // The plate stops 27 units short of the right edge: 7 + 373 - 34 = 346.
    p.drawRoundedRect(QRectF(7, 4, s.width() - 34, 22), 6, 6);
    // Follows the image's height, so one function serves all the satellite sizes: at 156 the panel
    // is 118 high and leaves 8 below it.
    well(p, QRectF(8, 30, s.width() - 16, s.height() - 38), 5, QColor(16, 20, 24),
         QColor(8, 10, 12));
}

void logo(QPainter& p, const QSizeF& s) {
    QFont f("DejaVu Sans", 22, QFont::Bold);
    f.setItalic(true);
    p.setFont(f);
    QPainterPath text;
    // The text becomes a path so that the gradient can fill the letters and the pen outline them;
    // drawText would use the pen alone.
    text.addText(QPointF(46, 35), f, "Cantolux");
    QLinearGradient g(0, 10, 0, 40);
    g.setColorAt(0, QColor(190, 255, 190));
    g.setColorAt(0.5, kLime);
    g.setColorAt(1, QColor(0, 120, 30));
    p.setPen(QPen(QColor(0, 70, 20), 1));
    p.setBrush(g);
    p.drawPath(text);
    // a note
    p.setPen(Qt::NoPen);
    p.setBrush(kLime);
    p.drawEllipse(QPointF(18, 34), 7, 5.5);
    p.drawEllipse(QPointF(34, 30), 7, 5.5);
    // Each stem ends at the height of its head's centre: 11 + 23 = 34 here and 7 + 23 = 30 for the
    // next.
    p.drawRect(QRectF(23.5, 11, 2.5, 23));
    p.drawRect(QRectF(39.5, 7, 2.5, 23));
    QPolygonF beam({QPointF(23.5, 11), QPointF(42, 7), QPointF(42, 12), QPointF(23.5, 16)});
    p.drawPolygon(beam);
    p.setPen(QPen(QColor(57, 255, 90, 90), 1));
    p.drawLine(QPointF(46, 42), QPointF(s.width() - 8, 42));
}

enum class State { Normal, Hover, Pressed, Disabled };

void roundButton(QPainter& p, const QSizeF& s, State st,
                 const std::function<void(QPainter&)>& glyph) {
    QRectF r(1.5, 1.5, s.width() - 3, s.height() - 3);
    QLinearGradient g(0, 0, 0, s.height());
    // Pressed puts the dark end on top and the lighter one below, so the face looks pushed in.
    // Disabled keeps the normal face and differs only in the ink.
    QColor top = st == State::Pressed ? QColor(30, 36, 44) : QColor(96, 108, 124);
    QColor bottom = st == State::Pressed ? QColor(70, 80, 94) : QColor(34, 40, 48);
    if (st == State::Hover) top = top.lighter(120), bottom = bottom.lighter(115);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor(8, 10, 12), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, st == State::Pressed ? 20 : 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
    QColor ink = st == State::Disabled ? QColor(90, 100, 95) : kLime;
    if (st == State::Hover) ink = QColor(170, 255, 180);
    p.save();
    // Glyphs are drawn around (0, 0), which this moves to the middle of the button, one unit lower
    // when pressed. The surrounding save and restore keep the shift from outliving the glyph.
    p.translate(s.width() / 2, s.height() / 2 + (st == State::Pressed ? 1 : 0));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    glyph(p);
    p.restore();
}

void face(const QString& name, QSize size, const std::function<void(QPainter&)>& glyph) {
    const std::pair<State, const char*> states[] = {{State::Normal, "_n"},
                                                    {State::Hover, "_h"},
                                                    {State::Pressed, "_p"},
                                                    {State::Disabled, "_d"}};
    for (auto [st, suffix] : states)
        save(name + suffix, size,
             [&](QPainter& p, const QSizeF& s) { roundButton(p, s, st, glyph); });
}

// x is the upright side, and dir sets both direction and length: -1 points 10 units left, while
// the play button's tri(-5, 1.4) reaches from -5 to 9.
QPolygonF tri(qreal x, qreal dir) {
    return QPolygonF({QPointF(x, -7), QPointF(x + dir * 10, 0), QPointF(x, 7)});
}

} // namespace

int main(int argc, char** argv) {
    // Set before the QGuiApplication exists, since the platform is chosen in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    g_out = argv[1];
    QDir().mkpath(g_out);

    save("main_bg", {373, 209}, mainBackground);
    save("list_bg", {373, 156}, satelliteBackground);
    save("tag_bg", {373, 156}, satelliteBackground);
    save("editor_bg", {373, 527}, satelliteBackground);
    save("about_bg", {373, 271}, satelliteBackground);
    save("builder_bg", {373, 348}, satelliteBackground);
    save("logo", {221, 49}, logo);

    face("BUTTON_01", {43, 37}, [](QPainter& p) { // back
        // The triangles span 1 to -9 and 10 to 0, and the bar stands left of them from -12 to
        // -9.5. BUTTON_05 is the mirror image.
        p.drawPolygon(tri(1, -1));
        p.drawPolygon(tri(10, -1));
        p.drawRect(QRectF(-12, -7, 2.5, 14));
    });
    face("BUTTON_02", {43, 37}, [](QPainter& p) { p.drawPolygon(tri(-5, 1.4)); }); // play
    face("BUTTON_03", {43, 37}, [](QPainter& p) {                                  // pause
        p.drawRect(QRectF(-7, -7, 5, 14));
        p.drawRect(QRectF(2, -7, 5, 14));
    });
    face("BUTTON_04", {43, 37}, [](QPainter& p) { p.drawRect(QRectF(-7, -7, 14, 14)); }); // stop
    face("BUTTON_05", {43, 37}, [](QPainter& p) {                                         // next
        p.drawPolygon(tri(-1, 1));
        p.drawPolygon(tri(-10, 1));
        p.drawRect(QRectF(9.5, -7, 2.5, 14));
    });
    face("BUTTON_06", {43, 37}, [](QPainter& p) { // open
        p.drawPolygon(QPolygonF({QPointF(-9, 2), QPointF(0, -8), QPointF(9, 2)}));
        p.drawRect(QRectF(-9, 5, 18, 3));
    });
    face("imagem_fechar", {14, 14}, [](QPainter& p) {
        // roundButton() hands over the ink as a brush with no pen. This cross is made of strokes,
        // so it needs a pen of the brush's colour.
        p.setPen(QPen(p.brush().color(), 1.8));
        p.drawLine(QPointF(-3, -3), QPointF(3, 3));
        p.drawLine(QPointF(-3, 3), QPointF(3, -3));
    });
    face("imagem_minimizar", {20, 14}, [](QPainter& p) { p.drawRect(QRectF(-5, 2, 10, 2)); });
    face("imagem_opcao", {23, 22}, [](QPainter& p) {
        // Bars 2 high at steps of 4 leave gaps of 2.
        for (int y : {-5, -1, 3})
            p.drawRect(QRectF(-6, y, 12, 2));
    });

    // Goes straight to save() rather than face(), so the thumb has one look and no state suffix.
    save("slider_thumb", {13, 15}, [](QPainter& p, const QSizeF& s) {
        QLinearGradient g(0, 0, s.width(), 0);
        g.setColorAt(0, QColor(200, 255, 200));
        g.setColorAt(1, QColor(20, 150, 40));
        p.setPen(QPen(QColor(0, 40, 10), 1));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, s.width() - 2, s.height() - 2), 3, 3);
    });
    return 0;
}
