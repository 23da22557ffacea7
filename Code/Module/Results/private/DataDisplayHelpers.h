#pragma once

// Small helpers the results screen's source files share.

#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace DataDisplayHelpers {

constexpr qint64 kLackOfSpaceBytes = 104857600; // 100 MiB
constexpr double kHeldProgress = 1023.0 / 1024.0;
// The share of an iCloud download's steps done before a time left is shown.
constexpr double kiCloudTimedShare = 0.1;
inline constexpr qint64 kGiB = qint64(1) << 30;

inline void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

inline QString describe(const QObject *object)
{
    return QStringLiteral("DataDisplayViewController(0x%1)").arg(quintptr(object), 0, 16);
}

// The sentence with each phrase set in bold at its first occurrence, as
// escaped rich text.
inline QString boldPhrases(const QString &sentence, const QStringList &phrases)
{
    QString html = sentence.toHtmlEscaped();
    for (const QString &phrase : phrases) {
        const QString escaped = phrase.toHtmlEscaped();
        const qsizetype at = html.indexOf(escaped);
        if (escaped.isEmpty() || at < 0)
            continue;
        html.replace(at, escaped.size(), QStringLiteral("<b>") + escaped + QStringLiteral("</b>"));
    }
    return html;
}

inline void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// A strip 64 high across the view, holding one row of controls.
inline QHBoxLayout *makeStrip(QWidget *strip, const QString &name, const QMargins &margins, int spacing)
{
    strip->setObjectName(name);
    strip->setFixedHeight(64);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    return row;
}

} // namespace DataDisplayHelpers
