#pragma once

// Shared by the page-model tests: the table rows of an exported page as the
// parser sees them, with each cell's text, the colour of its font element and
// the elements inside it.

#include "ExportCheck.h"
#include "FileFixture.h"

#include "DataManager/IOSBaseModel.h"

#include <QList>
#include <QString>

namespace PimFixture {

// The "title" of each record, in list order.
inline QStringList titles(const IOSItemList &items)
{
    QStringList out;
    for (const IOSBaseItemPtr &item : items)
        out.append(IOSBaseModel::stringValue(item, QStringLiteral("title")));
    return out;
}

struct SearchOutcome
{
    int calls = 0; // how often the completion handler ran
    QStringList titles; // the titles of the items found
};

// Runs a text and state search on the model, as the search field does.
inline SearchOutcome searchTitles(IOSBaseModel &model, const QString &text, qint32 existingType)
{
    SearchCondition condition;
    condition.setText(text);
    condition.setExistingType(existingType);
    SearchOutcome outcome;
    model.searchWithCondition(condition, [&] { ++outcome.calls; });
    outcome.titles = titles(model.filteredItems());
    return outcome;
}

struct Cell
{
    QString tag; // "td" or "th"
    QString text; // the cell's whole text
    QString colour; // the color attribute of the font element directly inside, if any
    QList<ExportCheck::Element> inner; // elements inside the cell, in order
    QList<ExportCheck::Element> inside(const QString &tag) const
    {
        QList<ExportCheck::Element> out;
        for (const ExportCheck::Element &e : inner) {
            if (e.tag == tag)
                out.append(e);
        }
        return out;
    }
};
using Row = QList<Cell>;

// The rows of the page's tables in document order (the pages hold one table
// that is never nested).
inline QList<Row> rows(const ExportCheck::Page &page)
{
    QList<Row> out;
    for (const ExportCheck::Element &e : page.elements()) {
        if (e.tag == QLatin1String("tr")) {
            out.append(Row());
        } else if ((e.tag == QLatin1String("td") || e.tag == QLatin1String("th")) && !out.isEmpty()) {
            Cell cell;
            cell.tag = e.tag;
            cell.text = e.text;
            out.last().append(cell);
        } else if (!out.isEmpty() && !out.last().isEmpty()
            && (e.ancestors.contains(QLatin1String("td")) || e.ancestors.contains(QLatin1String("th")))) {
            Cell &cell = out.last().last();
            if (e.tag == QLatin1String("font") && cell.colour.isEmpty() && !e.ancestors.isEmpty()
                && e.ancestors.first() == cell.tag)
                cell.colour = e.attributes.value(QStringLiteral("color"));
            cell.inner.append(e);
        }
    }
    return out;
}

inline QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &cell : row)
        out.append(cell.text.trimmed());
    return out;
}

// What is wrong with an exported page, or empty when it could be read, every
// element is closed and every file reference names a file beside the page.
inline QString pageProblem(const ExportCheck::Page &page)
{
    if (!page.ok())
        return QStringLiteral("page not readable: ") + page.path();
    if (!page.isClosed())
        return QStringLiteral("page not closed: ") + page.unbalancedTag() + QLatin1Char(' ')
            + page.errors().join(QLatin1Char('\n'));
    if (!page.missingReferences().isEmpty())
        return QStringLiteral("missing references: ") + page.missingReferences().join(QLatin1Char(' '));
    return QString();
}

} // namespace PimFixture
