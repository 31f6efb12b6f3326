// The local files among dropped items, in the order delivered; links that
// are not local files are left out.
#pragma once

#include <QStringList>

class QMimeData;

QStringList droppedLocalFiles(const QMimeData* data);
