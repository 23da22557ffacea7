#pragma once

#include "Controls/KUIView.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace DialogFrame {

// The rounded, hairline-edged content view that fills a frameless dialog.
inline KUIView *addContentView(QDialog *window)
{
    auto *content = new KUIView(window);
    content->setCornerRadius({5, 5});
    // A hairline edge: frameless windows get no frame from the window system.
    content->setBorderWidth(1);
    content->setBorderColor(QColor(0, 0, 0, 40));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return content;
}

// Moves a window of the given size to the middle of the primary screen.
inline void centerOnScreen(QWidget *window, int width, int height)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

// How many lines of font a laid-out text height holds; at least one.
inline qint64 lineCount(double height, const QFont &font)
{
    const double lineHeight = QFontMetricsF(font).height();
    // A hair of tolerance: a laid-out line is not always exactly one font height.
    const qint64 lines = lineHeight > 0 ? qint64(height / lineHeight + 0.01) : 0;
    return std::max<qint64>(1, lines);
}

} // namespace DialogFrame
