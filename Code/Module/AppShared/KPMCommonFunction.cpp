/*
 * Supplies result views with select-all states, item values by key, text sizes, highlighted texts
 * and overlaid images. The highlight functions all end in the overload that takes a paragraph
 * block, which looks up the shared search term in the text and returns a KPMAttributedString;
 * toHtml() then turns its ranges into spans. The search term is the only state kept here, and a
 * mutex guards both its reads and its writes.
 */
#include "KPMCommonFunction.h"

#include "Foundation/Localizable.h"

#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCharFormat>

namespace {

// Written by the search field on the GUI thread; a lock keeps a read from a
// search queue whole.
QMutex g_searchTermLock;
QString g_searchTerm;

bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

} // namespace

qint64 KPMCommonFunction::updateCheckAllStateWithStates(const QList<QVariant> &states)
{
    const qint64 n = states.size();
    // Without this exit an empty list would satisfy selected == n below and read as all checked.
    if (n == 0)
        return 0;
    qint64 selected = 0;
    for (const QVariant &state : states) {
        if (!state.isValid())
            continue;
        const qint64 value = state.toLongLong();
        if (value == 1)
            ++selected;
        else if (value == -1)
            return -1;
    }
    // n includes the skipped invalid states: 1, 1, 0 gives 2 of 3 and so -1, and 1 with an invalid
    // state gives 1 of 2, also -1.
    if (selected == n)
        return 1;
    return selected > 0 ? -1 : 0;
}

qint64 KPMCommonFunction::updateCheckAllStateWithStateArray(const IOSItemList &items, const QString &stateKey)
{
    QList<QVariant> states;
    states.reserve(items.size());
    for (const IOSBaseItemPtr &item : items)
        states.append(valueForKeyWithData(item, stateKey));
    return updateCheckAllStateWithStates(states);
}

qint64 KPMCommonFunction::updateCheckAllStateWithStateArray(const IOSItemList &items)
{
    // The same answer as by the "isSelected" key, read straight from the
    // flags: the lists hold up to millions of rows and the GUI thread asks.
    // Once a checked row and one that is not were seen the answer is mixed.
    bool checked = false;
    bool other = false;
    for (const IOSBaseItemPtr &item : items) {
        // A null item counts as unchecked, which matches the keyed overload, where it yields an
        // invalid state that still counts toward the total.
        const int state = item ? item->isSelected() : 0;
        if (state == -1)
            return -1;
        (state == 1 ? checked : other) = true;
        if (checked && other)
            return -1;
    }
    // At most one of the two flags is set here; an empty list sets neither and gives 0.
    return checked ? 1 : 0;
}

QVariant KPMCommonFunction::valueForKeyWithData(const IOSBaseItemPtr &item, const QString &key)
{
    if (!item)
        return {};
    // The two flags every record has, whatever its by-key table answers.
    if (key == QLatin1String("isSelected"))
        return QVariant::fromValue<qint64>(item->isSelected());
    if (key == QLatin1String("isDeleted"))
        return QVariant::fromValue<qint64>(item->isDeleted());
    return item->valueForKey(key);
}

QString KPMCommonFunction::valueStringForKeyWithData(const IOSBaseItemPtr &item, const QString &key)
{
    const QVariant value = valueForKeyWithData(item, key);
    if (!value.isValid())
        return QString();
    return returnNotNullString(value, key);
}

QSizeF KPMCommonFunction::sizeWithFont(const QFont &font, const QSizeF &maxSize, const QString &string)
{
    if (string.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(font);
    // The rectangle sets the wrapping width but does not cut the result: many lines grow past its
    // height and one long word past its width. The clamp below handles both, so text 60 high with
    // a maximum of 50 reports 50.
    const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0, 0), maxSize), Qt::TextWordWrap, string);
    return QSizeF(qMin(bounds.width(), maxSize.width()), qMin(bounds.height(), maxSize.height()));
}

QColor KPMCommonFunction::searchHighlightColor()
{
    return QColor(QStringLiteral("#FFBC55"));
}

KPMAttributedString KPMCommonFunction::setupSearchConditionHighlight(
    const QVariant &text, const std::function<void(KPMParagraphStyle &)> &paragraphBlock)
{
    KPMAttributedString result;
    // The type must be exactly QString. A number such as 42 is not converted; it gives the empty
    // result, and paragraphBlock is not called.
    if (!isText(text))
        return result;
    result.string = text.toString();
    const QString term = searchConditionString();
    if (!term.isEmpty()) {
        // Searched on the original text: a lower-cased copy can differ in
        // length ("İ" lower-cases to two characters) and shift the range.
        const qsizetype at = result.string.indexOf(term, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            QTextLayout::FormatRange range;
            range.start = int(at);
            // Case-insensitive matching compares character by character, so the hit is as long as
            // the term: "AN" in "Banana" gives start 1, length 2.
            range.length = int(term.size());
            range.format.setBackground(searchHighlightColor());
            result.ranges.append(range);
        }
    }
    // Calling an empty std::function would throw, hence the test. The block receives the default
    // paragraph style and changes only what it needs.
    if (paragraphBlock)
        paragraphBlock(result.paragraph);
    return result;
}

KPMAttributedString KPMCommonFunction::setupSearchConditionHighlight(
    const QVariant &text, quint64 lineBreakMode)
{
    return setupSearchConditionHighlight(
        text, [lineBreakMode](KPMParagraphStyle &style) { style.lineBreakMode = lineBreakMode; });
}

KPMAttributedString KPMCommonFunction::setupSearchConditionHighlight(const QVariant &text)
{
    return setupSearchConditionHighlight(text, quint64(0));
}

QString KPMCommonFunction::searchConditionString()
{
    // The returned copy is made before the lock is released, so a later setSearchConditionString()
    // does not alter it.
    QMutexLocker lock(&g_searchTermLock);
    return g_searchTerm;
}

void KPMCommonFunction::setSearchConditionString(const QString &text)
{
    QMutexLocker lock(&g_searchTermLock);
    g_searchTerm = text;
}

QImage KPMCommonFunction::compositeImage(const QImage &base, const QImage &overlay)
{
    QImage result(base.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(base.size())), base);
    // A base of 100 x 80 and an overlay of 40 x 20 give the origin (30, 30). An overlay larger
    // than the base gets a negative origin and is cropped evenly on both sides.
    const QPointF origin((base.width() - overlay.width()) / 2.0, (base.height() - overlay.height()) / 2.0);
    painter.drawImage(QRectF(origin, QSizeF(overlay.size())), overlay);
    painter.end();
    return result;
}

bool KPMCommonFunction::isStringContainEnWith(const QString &text)
{
    return Localizable::containsLatinLetter(text);
}

// Walks the ranges from left to right, with pos marking the end of the text already written. Each
// round writes the plain gap before a range, then the range as a span.
QString KPMAttributedString::toHtml() const
{
    QString html;
    int pos = 0;
    QList<QTextLayout::FormatRange> sorted = ranges;
    // The walk needs ascending starts. The sort is stable, so of two ranges with the same start
    // the one added first takes the characters they share.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const QTextLayout::FormatRange &a, const QTextLayout::FormatRange &b) {
            return a.start < b.start;
        });
    for (const QTextLayout::FormatRange &range : sorted) {
        // Clamping to pos and to the text length keeps overlaps from writing characters twice:
        // after 0 to 5, a range from 3 to 8 is cut to 5 to 8.
        const int start = qBound(pos, range.start, int(string.size()));
        const int end = qBound(start, range.start + range.length, int(string.size()));
        html += string.mid(pos, start - pos).toHtmlEscaped();
        QString style;
        if (range.format.hasProperty(QTextFormat::BackgroundBrush))
            style += QStringLiteral("background-color:%1;").arg(range.format.background().color().name());
        if (range.format.hasProperty(QTextFormat::ForegroundBrush))
            style += QStringLiteral("color:%1;").arg(range.format.foreground().color().name());
        html += QStringLiteral("<span style=\"%1\">").arg(style)
            % string.mid(start, end - start).toHtmlEscaped() % QStringLiteral("</span>");
        pos = end;
    }
    // The rest after the last range, or the whole text when there are no ranges.
    html += string.mid(pos).toHtmlEscaped();
    return html;
}
