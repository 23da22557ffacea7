#pragma once

#include "DataManager/DisplayText.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QVariant>

#include <functional>

// Paragraph settings that a highlighted text carries over its whole length.
// lineBreakMode: 0 wrap at words, 1 wrap at characters, 2 clip, 3 truncate
// the head, 4 truncate the tail, 5 truncate the middle.
struct KPMParagraphStyle
{
    quint64 lineBreakMode = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    qreal tailIndent = 0;
};

// A text with formatted ranges and one paragraph style, as list cells and
// detail views draw it (QTextLayout ranges, or HTML for rich-text labels).
struct KPMAttributedString
{
    QString string;
    QList<QTextLayout::FormatRange> ranges;
    KPMParagraphStyle paragraph;

    bool isEmpty() const { return string.isEmpty(); }
    // Rich text with every range's background and foreground as spans; the
    // text itself is escaped.
    QString toHtml() const;
};

// Class-level helpers of the result views: select-all state, display texts,
// text sizes, the process-wide search term and its highlight, image overlay.
class KPMCommonFunction
{
public:
    KPMCommonFunction() = delete;

    // Check state of a select-all box: 1 all, 0 none, -1 mixed. Each entry is
    // the value one item answers for the key, or an invalid QVariant when the
    // item has no such property (it still counts toward the total).
    static qint64 updateCheckAllStateWithStates(const QList<QVariant> &states);
    static qint64 updateCheckAllStateWithStateArray(const IOSItemList &items, const QString &stateKey);
    static qint64 updateCheckAllStateWithStateArray(const IOSItemList &items);

    // The item's value for the key, or an invalid QVariant when it has none.
    static QVariant valueForKeyWithData(const IOSBaseItemPtr &item, const QString &key);
    // Display text of the item's value for the key; empty when it has none.
    static QString valueStringForKeyWithData(const IOSBaseItemPtr &item, const QString &key);
    static QString displayStringWithData(const IOSBaseItemPtr &item, const QString &key)
    {
        return valueStringForKeyWithData(item, key);
    }

    // Display texts that are never raw: anything that is not a text reads as
    // the empty text and "Unknown" reads localized.
    // (Implemented by the data layer's DisplayText.)
    static QString returnNotNullString(const QVariant &value)
    {
        return DisplayText::returnNotNullString(value);
    }
    static QString returnNotNullString(const QVariant &value, const QString &key)
    {
        return DisplayText::returnNotNullString(value, key);
    }
    static QString returnNotNullFilteredString(const QVariant &value)
    {
        return DisplayText::returnNotNullFilteredString(value);
    }
    static QString displayString(const QVariant &value) { return returnNotNullFilteredString(value); }
    // The text without characters of the Unicode category Cf.
    static QString filtrationStr(const QString &text) { return DisplayText::filtrationStr(text); }

    // Bounding size of the text laid out in the font within maxSize.
    static QSizeF sizeWithFont(const QFont &font, const QSizeF &maxSize, const QString &string);

    // The text with the first case-insensitive occurrence of the search term
    // on the highlight colour, and one paragraph style over its whole length.
    // A value that is not a text gives an empty result.
    static KPMAttributedString setupSearchConditionHighlight(
        const QVariant &text, const std::function<void(KPMParagraphStyle &)> &paragraphBlock);
    static KPMAttributedString setupSearchConditionHighlight(const QVariant &text, quint64 lineBreakMode);
    static KPMAttributedString setupSearchConditionHighlight(const QVariant &text);
    static QColor searchHighlightColor();

    // The one process-wide search term, set by the search field.
    static QString searchConditionString();
    static void setSearchConditionString(const QString &text);

    // A new image of the base's size: the base, then the overlay centred on it.
    static QImage compositeImage(const QImage &base, const QImage &overlay);

    // True when the text holds at least one Latin letter A-Z.
    static bool isStringContainEnWith(const QString &text);
};
