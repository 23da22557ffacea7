/*
 * Shows text with clickable spans by turning it into HTML for QLabel while doing the link handling
 * itself. setAttributedText() cleans and sorts the spans, and rebuild() writes the HTML from them.
 * Hit tests lay the same HTML out again in a temporary document and map a point to a text position
 * and then to a span. Mouse and keyboard both end in activate(), which emits linkClicked() and
 * then runs the action or opens the URL. Span positions count characters of the plain text, not of
 * the HTML.
 */
#include "VXTLinkLabelEx.h"

#include "AppKit/FocusRing.h"
#include "AppKit/KeyActivation.h"
#include "AppKit/Workspace.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QUrl>

#include <memory>

namespace {

// The document the label draws, laid out at the label's width, for hit tests.
std::unique_ptr<QTextDocument> layoutFor(const QLabel *label)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(label->font());
    doc->setHtml(label->text());
    // QTextDocument has a margin of its own by default, which would shift every hit test.
    doc->setDocumentMargin(0);
    QTextOption option;
    option.setAlignment(label->alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    doc->setDefaultTextOption(option);
    // Wrapping and horizontal alignment both depend on this width; without it the lines would
    // break elsewhere than in the label.
    doc->setTextWidth(label->contentsRect().width());
    doc->size(); // lays the text out now
    return doc;
}

} // namespace

VXTLinkLabelEx::VXTLinkLabelEx(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    // Delivers move events with no button held, which the hand cursor over links needs.
    setMouseTracking(true);
    setWordWrap(true);
    // QLabel's own link handling stays off; the event handlers below do that work from m_spans.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
}

void VXTLinkLabelEx::setTextColor(const QColor &color)
{
    m_textColor = color;
    // The colour is written into the HTML, so a repaint alone wouldn't show it.
    rebuild();
}

void VXTLinkLabelEx::setAttributedText(const QString &text, const QList<Span> &spans)
{
    m_text = text;
    m_spans.clear();
    for (Span span : spans) {
        // Clamps to the text: in 12 characters, a span at 8 with length 10 keeps length 4. A span
        // left empty is dropped.
        span.start = std::clamp(span.start, 0, int(text.size()));
        span.length = std::clamp(span.length, 0, int(text.size()) - span.start);
        if (span.length > 0)
            m_spans.append(span);
    }
    // rebuild() walks the text once from left to right and needs this order. Indexes from spanAt()
    // therefore refer to the sorted list, not to the caller's.
    std::sort(m_spans.begin(), m_spans.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    rebuild();
    // A label with links is a stop for Tab; a policy of the owner's stays.
    if (focusPolicy() == Qt::NoFocus || focusPolicy() == Qt::TabFocus)
        setFocusPolicy(m_spans.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
}

void VXTLinkLabelEx::rebuild()
{
    // Plain text, escaped; each span a styled run. Overlapping spans: the
    // later one starts where the earlier one ends.
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(m_textColor.name());
    int pos = 0;
    for (const Span &span : std::as_const(m_spans)) {
        // Spans 0 to 5 and 3 to 8 are styled as 0 to 5 and 5 to 8. One that lies wholly within
        // text already written is skipped.
        const int start = std::max(span.start, pos);
        const int end = span.start + span.length;
        if (end <= start)
            continue;
        // Cut first, then escape: escaping turns "&" into several characters and would shift the
        // positions.
        html += m_text.mid(pos, start - pos).toHtmlEscaped();
        QString style
            = QStringLiteral("color:%1;").arg((span.color.isValid() ? span.color : m_textColor).name());
        style += span.underline ? QStringLiteral("text-decoration:underline;")
                                : QStringLiteral("text-decoration:none;");
        if (span.font) {
            style += QStringLiteral("font-family:'%1';").arg(span.font->family());
            // pixelSize() is -1 for a font sized in points; such a span takes over just the
            // family.
            if (span.font->pixelSize() > 0)
                style += QStringLiteral("font-size:%1px;").arg(span.font->pixelSize());
        }
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style, m_text.mid(start, end - start).toHtmlEscaped());
        pos = end;
    }
    html += m_text.mid(pos).toHtmlEscaped() + QStringLiteral("</span>");
    setText(html);
}

// Gives the rectangle of one character in label coordinates, or an empty one when the position has
// no block or line. It adds up the offsets of the line in its block, the block in the document and
// the document in the label.
QRect VXTLinkLabelEx::characterRect(int position) const
{
    auto doc = layoutFor(this);
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid() || !block.layout())
        return {};
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return {};
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const int inBlock = position - block.position();
    const qreal x1 = line.cursorToX(inBlock);
    const qreal x2 = line.cursorToX(inBlock + 1);
    // In right-to-left text the next cursor position lies to the left, hence the minimum and the
    // absolute width.
    QRectF r(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    r.translate(blockRect.topLeft());
    // The label centres the document vertically like QLabel does.
    const QRect contents = contentsRect();
    // Contents 60 high with a document of 20 give an offset of 20; a document taller than the
    // label starts at the top.
    const int top = contents.top() + std::max(0, int((contents.height() - doc->size().height()) / 2));
    r.translate(contents.left(), top);
    return r.toAlignedRect();
}

// Returns an index into m_spans, or -1 when the point isn't on a link. It undoes the label offset
// that characterRect() adds, so both must compute it alike. Each call lays out a new document,
// even for every mouse move.
int VXTLinkLabelEx::spanAt(const QPoint &point) const
{
    auto doc = layoutFor(this);
    const QRect contents = contentsRect();
    const int top = contents.top() + std::max(0, int((contents.height() - doc->size().height()) / 2));
    const QPointF local(point.x() - contents.left(), point.y() - top);
    // An exact hit is required, so blank space beside a line doesn't count as its nearest
    // character.
    const int position = doc->documentLayout()->hitTest(local, Qt::ExactHit);
    if (position < 0)
        return -1;
    // The first match wins, so where spans overlap a click goes to the same span whose style
    // rebuild() gave that character.
    for (int i = 0; i < m_spans.size(); ++i) {
        const Span &span = m_spans.at(i);
        if (position >= span.start && position < span.start + span.length)
            return i;
    }
    return -1;
}

void VXTLinkLabelEx::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(spanAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QLabel::mouseMoveEvent(event);
}

void VXTLinkLabelEx::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int span = spanAt(event->position().toPoint());
        if (span >= 0) {
            activate(span);
            event->accept();
            return;
        }
    }
    QLabel::mouseReleaseEvent(event);
}

// The keyboard reaches only the first link in text order. Repeats of a held key are swallowed, so
// it fires once; without spans the key goes to QLabel.
void VXTLinkLabelEx::keyPressEvent(QKeyEvent *event)
{
    if (KeyActivation::isActivation(event) && !m_spans.isEmpty()) {
        event->accept();
        if (!event->isAutoRepeat())
            activate(0);
        return;
    }
    QLabel::keyPressEvent(event);
}

void VXTLinkLabelEx::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!FocusRing::shows(this))
        return;
    QPainter painter(this);
    FocusRing::draw(&painter, rect(), 3, QColor(), 0, 1.5);
}

void VXTLinkLabelEx::activate(int index)
{
    // A copy, because a slot of linkClicked() may call setAttributedText() and replace m_spans
    // while the span is still needed below.
    const Span span = m_spans.at(index);
    Q_EMIT linkClicked(span.url);
    // A span without a URL runs the action given to setupLinkLabel(), if there is one.
    if (span.url.isEmpty()) {
        if (m_action)
            m_action();
        return;
    }
    const QUrl url(span.url);
    const QString scheme = url.scheme().toLower();
    // Other schemes are only reported through the signal, and nothing is opened for them.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto"))
        Workspace::openURL(url);
}

// Configures an existing label from a list of maps. Font, colour and alignment are set before
// setAttributedText(), whose rebuild() then picks up the colour; assigning m_textColor directly
// saves a rebuild of the old text. A null label is ignored.
void VXTLinkLabelEx::setupLinkLabel(VXTLinkLabelEx *label, const QString &title, const QColor &titleColor,
    const QFont &titleFont, const QVariantList &linkItems, int alignment, std::function<void()> actionBlock)
{
    if (!label)
        return;
    label->setFont(titleFont);
    label->m_textColor = titleColor;
    switch (alignment) {
    case 1:
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case 2:
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    default:
        // AlignLeading follows the layout direction: left in left-to-right text, right in the
        // other.
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        break;
    }
    QList<Span> spans;
    for (const QVariant &entry : linkItems) {
        const QVariantMap item = entry.toMap();
        const QString link = item.value(QStringLiteral("Link")).toString();
        // Links are found by their text: "Privacy" in "Terms and Privacy" gives start 10 and
        // length 7. Only the first occurrence is found, and an entry whose text is empty or absent
        // from the title is skipped.
        const int start = link.isEmpty() ? -1 : int(title.indexOf(link));
        if (start < 0)
            continue;
        Span span;
        span.start = start;
        span.length = int(link.size());
        // Missing keys yield defaults: no URL leads to the action, no colour to the label's text
        // colour, and no "UnderStyle" to no underline.
        span.url = item.value(QStringLiteral("URL")).toString();
        span.color = item.value(QStringLiteral("Color")).value<QColor>();
        span.underline = item.value(QStringLiteral("UnderStyle")).toInt() != 0;
        span.underlineColor = item.value(QStringLiteral("UnderColor")).value<QColor>();
        // Set only when given, so that other spans inherit the label's font.
        if (item.contains(QStringLiteral("Font")))
            span.font = item.value(QStringLiteral("Font")).value<QFont>();
        spans.append(span);
    }
    label->m_action = std::move(actionBlock);
    label->setAttributedText(title, spans);
}
