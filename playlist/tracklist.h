// The list of tracks as both list windows show it: number, name and time
// columns, one row selected at a time, rows of one height, and the name
// column giving way to the scroll bar so the times stay in view.
#pragma once

class QFont;
class QTreeWidget;

void setUpTrackList(QTreeWidget* list, const QFont& rowFont, int nameWidth, int timeWidth);
