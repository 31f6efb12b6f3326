/*
 * Gives a tree widget the layout of a flat track table. The columns are created first, then sized,
 * then given their resize modes, and the name column takes the width that the two fixed ones
 * leave.
 */
#include "playlist/tracklist.h"

#include "ui/skin.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
constexpr int kNumberWidth = 50;
enum Column { Number, Name, Time };
} // namespace

void setUpTrackList(QTreeWidget* list, const QFont& rowFont, int nameWidth, int timeWidth) {
    list->setColumnCount(3);
    list->setHeaderLabels({QString(), QString(), QString()});
    list->setRootIsDecorated(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideRight);
    list->setFont(rowFont);
    list->header()->setFont(skin::arial(11));
    list->header()->setSectionsMovable(false);
    list->setColumnWidth(Number, kNumberWidth);
    list->setColumnWidth(Name, nameWidth);
    list->setColumnWidth(Time, timeWidth);
    // Qt's tree header stretches its last column by default, and Time would then not keep
    // timeWidth.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(Number, QHeaderView::Fixed);
    // Stretch works the width out from the space left over, so nameWidth does not last once the
    // header is laid out.
    list->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(Time, QHeaderView::Fixed);
    list->headerItem()->setTextAlignment(Number, Qt::AlignCenter);
    list->headerItem()->setTextAlignment(Time, Qt::AlignCenter);
}
