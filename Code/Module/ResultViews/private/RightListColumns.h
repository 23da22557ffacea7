#pragma once

#include "AppShared/FontManager.h"
#include "Controls/ColorManager.h"

#include "QKLibrary/VXTableColumn.h"
#include "QKLibrary/VXTableView.h"

#include <QString>
#include <QStringList>

// The identifier of the item list's check-box column.
inline const QString SelectedColumn = QStringLiteral("selected");

// A view of the table for the identifier: a reused one, else a new one
// (made tells which).
template <typename View>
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
    static const QStringList columns {QStringLiteral("displayName"), QStringLiteral("name"),
        QStringLiteral("title"), QStringLiteral("phone"), QStringLiteral("strDate"), QStringLiteral("Notes"),
        QStringLiteral("url"), QStringLiteral("SocialMessages"), QStringLiteral("location"),
        QStringLiteral("strSize"), QStringLiteral("extension")};
    return columns.contains(identifier);
}

// Columns whose cell shows an icon before the text.
inline bool isIconColumn(const QString &identifier)
{
    return identifier == QLatin1String("title") || identifier == QLatin1String("name")
        || identifier == QLatin1String("displayName") || identifier == QLatin1String("sender");
}

// Adds the 40-point check column: first, or last in a right-to-left language
// (where the first column then takes the width that changes).
inline void addCheckColumn(VXTableView *table, bool rightToLeft)
{
    auto *check = new VXTableColumn(SelectedColumn);
    check->setMinWidth(40);
    check->setMaxWidth(40);
    check->setWidth(40);
    check->setTitle(QString());
    check->setEditable(true);
    check->setResizable(false);
    table->addTableColumn(check);
    if (!rightToLeft)
        table->moveColumn(table->numberOfColumns() - 1, 0);
    else
        table->setColumnAutoresizingStyle(VXTableView::ColumnAutoresizingStyle::FirstColumnOnly);
}

// The look of a list's header: 34 high, its font and colours, the sort
// arrow at the right, titles at the left.
inline void styleListHeader(VXTableView *table)
{
    table->setHeaderHeight(34);
    table->setHeaderFont(FontManager::fontWithSize(12, 2));
    table->setHeaderTextColor(ColorManager::tableViewTextColor());
    table->setHeaderGradientColors(
        {ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    table->setShowSortArrow(true);
    table->setSortArrowRightAlign(true);
    table->setHeaderTitleMiddleAlign(false);
}
