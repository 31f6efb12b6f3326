#include "ui/skin.h"

#include <QGuiApplication>
#include <QHash>

// The skin lives in a static library, whose resources must be registered
// by hand.
static void registerSkinResources() {
    Q_INIT_RESOURCE(skin);
}

namespace skin {

QFont arial(int px, bool bold, bool italic) {
    QFont f("Arial");
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QPixmap pixmap(const QString& name) {
    static const bool registered = (registerSkinResources(), true);
    (void)registered;
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QPixmap p;
    if (qApp && qApp->devicePixelRatio() > 1.0 && p.load(":/skin/" + name + "@2x.png"))
        p.setDevicePixelRatio(2.0);
    else
        p.load(":/skin/" + name + ".png");
    cache.insert(name, p);
    return p;
}

} // namespace skin
