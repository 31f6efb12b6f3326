/*
 * Picks the paths of local files out of a drop's URLs.
 */
#include "ui/droppedfiles.h"

#include <QMimeData>
#include <QUrl>

QStringList droppedLocalFiles(const QMimeData* data) {
    QStringList names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    return names;
}
