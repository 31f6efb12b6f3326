// The skin pictures compiled into the program, at 1x and 2x.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

namespace skin {
// Arial at a pixel size, as the window designs give their fonts.
QFont arial(int px, bool bold = false, bool italic = false);

// ":/skin/<name>.png", or its 2x drawing on a high-density screen.
QPixmap pixmap(const QString& name);
} // namespace skin
