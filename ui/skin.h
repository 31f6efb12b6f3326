// The skin pictures compiled into the program, at 1x and 2x.
#pragma once

#include <QPixmap>
#include <QString>

namespace skin {
// ":/skin/<name>.png", or its 2x drawing on a high-density screen.
QPixmap pixmap(const QString& name);
} // namespace skin
