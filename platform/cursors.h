// Mouse cursors from Windows .cur files.
#pragma once

#include <QCursor>
#include <QString>
#include <optional>

// The cursor of a .cur file (pixels, transparency mask and hotspot), or
// nothing when the file cannot be read.
std::optional<QCursor> loadCursorFromFile(const QString& path);
