#pragma once

#include "QKLibrary/VXTableView.h"

#include <QString>
#include <QStringList>

// The identifier of the item list's check-box column.
inline const QString SelectedColumn = QStringLiteral("selected");

// A view of the table for the identifier: a reused one, else a new one
// (made tells which).
template<typename View>
View *reusableView(VXTableView *table, const QString &identifier, bool *made = nullptr)
{
    auto *view = qobject_cast<View *>(table->makeViewWithIdentifier(identifier));
    if (made)
        *made = !view;
    if (!view) {
        view = new View;
        view->setIdentifier(identifier);
    }
    return view;
}

// Columns whose text carries the search highlight.
inline bool isHighlightColumn(const QString &identifier)
{
    static const QStringList columns{QStringLiteral("displayName"), QStringLiteral("name"), QStringLiteral("title"),
                                     QStringLiteral("phone"), QStringLiteral("strDate"), QStringLiteral("Notes"),
                                     QStringLiteral("url"), QStringLiteral("SocialMessages"),
                                     QStringLiteral("location"), QStringLiteral("strSize"),
                                     QStringLiteral("extension")};
    return columns.contains(identifier);
}

// Columns whose cell shows an icon before the text.
inline bool isIconColumn(const QString &identifier)
{
    return identifier == QLatin1String("title") || identifier == QLatin1String("name")
        || identifier == QLatin1String("displayName") || identifier == QLatin1String("sender");
}
