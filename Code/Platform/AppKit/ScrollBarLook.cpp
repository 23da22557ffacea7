/*
 * Applies one fixed style sheet, built on the first call and reused afterwards, in place of any
 * sheet set on the bar itself.
 */
#include "ScrollBarLook.h"

#include <QScrollBar>

// With a 12 px groove, the 2 px margin on either side leaves a thumb 8 px thick. The 32 px minimum
// length keeps it easy to grab in very long views. A null bar is ignored.
void ScrollBarLook::makeFlat(QScrollBar *bar)
{
    if (!bar)
        return;
    // Every part is one opaque colour or nothing (see the header).
    static const QString sheet = QStringLiteral(
        "QScrollBar:vertical { background: #F4F5F7; width: 12px; margin: 0px; border: none; }"
        "QScrollBar:horizontal { background: #F4F5F7; height: 12px; margin: 0px; border: none; }"
        "QScrollBar::handle:vertical { background: #C4C8CC; min-height: 32px; margin: 0px 2px; }"
        "QScrollBar::handle:horizontal { background: #C4C8CC; min-width: 32px; margin: 2px 0px; }"
        "QScrollBar::handle:hover { background: #A9AEB3; }"
        "QScrollBar::handle:pressed { background: #8F959B; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"
        "QScrollBar::add-line, QScrollBar::sub-line { background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    bar->setStyleSheet(sheet);
}
