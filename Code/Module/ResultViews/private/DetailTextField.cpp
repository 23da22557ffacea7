/*
 * Shows one string, either wrapped or cut to a single line with an ellipsis, and opens a checked
 * address on click. The setters store text, mode, colours and link; changes of text or mode also
 * announce new geometry, because size hints and height depend on them. Measuring and painting
 * share the same steps for wrapped text (line separators, break points, line layout), and these
 * must stay alike or the text no longer fits the height asked for. Highlight ranges index the
 * stored string, so painting first clips them to the visible part and then shifts them past
 * inserted break points.
 */
#include "DetailTextField.h"

#include "AppKit/Workspace.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace {

// Lays the text out in lines of at most width (wrapping at words, or at any
// character inside a word longer than the width); answers the height.
qreal layoutWrapped(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 or less, possible before the widget is laid out, is raised to 1.
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// A word too long for a line (a mail address, a link) may break after "@"
// and "/" and before "." rather than at any character: a zero-width space
// marks each such point. inserted gets the places in text before which one
// went, in order.
QString withBreakPoints(const QString &text, const QFont &font, qreal width, QList<int> *inserted)
{
    constexpr QChar kBreak(0x200B);
    const QFontMetricsF metrics(font);
    QString out;
    out.reserve(text.size() + 8);
    qsizetype at = 0;
    while (at < text.size()) {
        // Each round takes one word and the white space after it. If the text starts with a space
        // the word is empty, but the white space loop below still moves on, so the scan ends.
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString word = text.mid(at, end - at);
        // A word that fits gets no break points; otherwise an address could be split although it
        // would fit whole on the next line.
        if (word.size() < 2 || metrics.horizontalAdvance(word) <= width) {
            out += word;
        } else {
            for (qsizetype i = at; i < end; ++i) {
                const QChar c = text.at(i);
                const bool before = c == QLatin1Char('.') && i > at && i + 1 < end;
                if (before && (inserted->isEmpty() || inserted->last() != int(i))) {
                    out += kBreak;
                    inserted->append(int(i));
                }
                out += c;
                const bool after = (c == QLatin1Char('@') || c == QLatin1Char('/')) && i + 1 < end
                    && text.at(i + 1) != QLatin1Char('/') && text.at(i + 1) != QLatin1Char('.');
                if (after) {
                    out += kBreak;
                    inserted->append(int(i + 1));
                }
            }
        }
        for (; end < text.size() && text.at(end).isSpace(); ++end)
            out += text.at(end);
        at = end;
    }
    return out;
}

bool hasScheme(const QString &text)
{
    // "host:8080/x" names a port, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?!\\d+(/|$))"));
    return scheme.match(text).hasMatch();
}

} // namespace

DetailTextField::DetailTextField(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DetailTextField::setAttributedText(const KPMAttributedString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void DetailTextField::setText(const QString &text)
{
    KPMAttributedString plain;
    plain.string = text;
    // The field's line-break mode is carried over, whereas setAttributedText() takes the mode of
    // the text it is given. The old ranges are dropped, as they belong to the old string.
    plain.paragraph.lineBreakMode = m_text.paragraph.lineBreakMode;
    setAttributedText(plain);
}

void DetailTextField::setLineBreakMode(quint64 mode)
{
    m_text.paragraph.lineBreakMode = mode;
    updateGeometry();
    update();
}

void DetailTextField::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void DetailTextField::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void DetailTextField::setLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool web
        = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    // The scheme is checked here whatever the caller did before, so the click handler can open
    // m_link without a further test. A refused address also clears the previous one and resets the
    // cursor.
    m_link = url.isValid() && (web || mail) ? url : QUrl();
    setCursor(m_link.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void DetailTextField::setLinkColor(const QColor &color)
{
    m_linkColor = color;
    update();
}

QUrl DetailTextField::openableLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' ')))
        return {};
    const QUrl url(hasScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

QUrl DetailTextField::mailLink(const QString &address)
{
    const QString trimmed = address.trimmed();
    // Exactly one "@" with text on both sides. Barring ":", "/", "?" and "#" keeps scanned text
    // from adding a query, such as a subject or further recipients, to the mail.
    static const QRegularExpression mail(QStringLiteral("^[^\\s@:/?#]+@[^\\s@:/?#]+$"));
    if (!mail.match(trimmed).hasMatch())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return url.isValid() ? url : QUrl();
}

bool DetailTextField::isTruncated() const
{
    if (m_text.paragraph.lineBreakMode != 4)
        return false;
    QString oneLine = m_text.string;
    // The same replacement as in shownText(); without it a text with a line break would count as
    // cut even when it fits.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shownText(contentsRect().width()) != oneLine;
}

QString DetailTextField::shownText(int width) const
{
    if (m_text.paragraph.lineBreakMode != 4) {
        // Line breaks of the text as the layout's line separators.
        QString text = m_text.string;
        // One character for one, so the highlight ranges still apply to the result.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        return text;
    }
    QString oneLine = m_text.string;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetrics(font()).elidedText(oneLine, Qt::ElideRight, width);
}

QSize DetailTextField::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_text.paragraph.lineBreakMode == 4)
        return QSize(metrics.horizontalAdvance(m_text.string) + 2, metrics.height());
    // The width wished for stops at 400: a text 700 wide asks for 400 and the height it wraps to
    // there.
    const int width = qMin(metrics.horizontalAdvance(m_text.string) + 2, 400);
    return QSize(width, heightForWidth(width));
}

QSize DetailTextField::minimumSizeHint() const
{
    return QSize(10, QFontMetrics(font()).height());
}

bool DetailTextField::hasHeightForWidth() const
{
    return m_text.paragraph.lineBreakMode != 4;
}

int DetailTextField::heightForWidth(int width) const
{
    // An empty text keeps the height of one line.
    if (m_text.paragraph.lineBreakMode == 4 || m_text.string.isEmpty())
        return QFontMetrics(font()).height();
    return wrappedTextHeight(font(), m_text.string, width);
}

int DetailTextField::wrappedTextHeight(const QFont &font, const QString &text, int width)
{
    if (text.isEmpty())
        return QFontMetrics(font).height();
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<int> inserted;
    QTextLayout layout(withBreakPoints(shown, font, width, &inserted), font);
    // Rounded up, so a fractional height does not cost the last line its bottom edge.
    return qCeil(layoutWrapped(layout, width));
}

QStringList DetailTextField::wrappedLines(const QFont &font, const QString &text, int width)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<int> inserted;
    QTextLayout layout(withBreakPoints(shown, font, width, &inserted), font);
    layoutWrapped(layout, width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString part = layout.text().mid(line.textStart(), line.textLength());
        // Drops the break points and separators put in for the layout. A zero-width space that was
        // in the text itself goes too.
        part.remove(QChar(0x200B));
        part.remove(QChar::LineSeparator);
        lines.append(part);
    }
    return lines;
}

bool DetailTextField::event(QEvent *event)
{
    // The tool tip is scanned text: shown escaped so it reads as it is.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (toolTip().isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(),
                QStringLiteral("<p style=\"white-space:pre-wrap\">") + toolTip().toHtmlEscaped()
                    + QStringLiteral("</p>"),
                this);
        }
        // Handled here in full: the default handling would let Qt guess whether the text is
        // markup.
        return true;
    }
    return QWidget::event(event);
}

void DetailTextField::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    const QString shown = shownText(area.width());
    if (shown.isEmpty())
        return;
    QList<QTextLayout::FormatRange> ranges;
    // Highlights inside what is shown; an elided tail keeps its ellipsis plain.
    const bool elided = m_text.paragraph.lineBreakMode == 4 && shown.size() < m_text.string.size();
    // The ellipsis takes the last place. If 20 characters are shown as 8 and "…", visible is 8: a
    // range from 5 of length 6 ends at 8 and shrinks to 3, and one starting at 8 is dropped.
    const int visible = elided ? int(shown.size()) - 1 : int(shown.size());
    for (QTextLayout::FormatRange range : m_text.ranges) {
        const int end = qMin(range.start + range.length, visible);
        if (range.start >= end)
            continue;
        range.length = end - range.start;
        ranges.append(range);
    }
    if (m_link.isValid()) {
        QTextLayout::FormatRange underline;
        underline.start = 0;
        // The underline covers all that is shown, the ellipsis included.
        underline.length = int(shown.size());
        underline.format.setFontUnderline(true);
        underline.format.setForeground(m_linkColor.isValid() ? m_linkColor : m_textColor);
        ranges.append(underline);
    }
    const bool wrapped = m_text.paragraph.lineBreakMode != 4;
    QList<int> inserted;
    QTextLayout layout(wrapped ? withBreakPoints(shown, font(), area.width(), &inserted) : shown, font());
    if (!inserted.isEmpty()) {
        // The ranges move past the break points put in before them.
        const auto shift = [&inserted](int at, bool end) {
            return at + int(std::count_if(inserted.cbegin(), inserted.cend(), [at, end](int p) {
                return end ? p < at : p <= at;
            }));
        };
        for (QTextLayout::FormatRange &range : ranges) {
            const int end = shift(range.start + range.length, true);
            range.start = shift(range.start, false);
            range.length = end - range.start;
        }
    }
    // Set before the lines are made, since formats can affect the layout.
    layout.setFormats(ranges);
    qreal height = 0;
    if (!wrapped) {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // The text is already shortened to the width, so the line is made wide enough never to
        // wrap. Alignment below works from the natural width instead.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        height = line.height();
    } else {
        height = layoutWrapped(layout, area.width());
    }
    qreal top = area.top();
    // Text taller than the field starts at its top edge, so the first lines stay visible and the
    // end is cut. A text 16 high in a field of 40 starts 12 down.
    if (m_alignment & Qt::AlignVCenter)
        top += qMax<qreal>(0, (area.height() - height) / 2);
    else if (m_alignment & Qt::AlignBottom)
        top += qMax<qreal>(0, area.height() - height);
    QPainter painter(this);
    painter.setPen(m_textColor);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal left = area.left();
        if (m_alignment & Qt::AlignRight)
            left = area.right() + 1 - line.naturalTextWidth();
        else if (m_alignment & Qt::AlignHCenter)
            left = area.left() + (area.width() - line.naturalTextWidth()) / 2;
        line.draw(&painter, QPointF(left, top));
    }
}

void DetailTextField::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the field, so dragging out before letting go cancels the click.
    // The signal comes before the address is opened.
    if (event->button() == Qt::LeftButton && m_link.isValid()
        && rect().contains(event->position().toPoint())) {
        Q_EMIT linkActivated(m_link);
        Workspace::openURL(m_link);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
