/*
 * Draws styled text through a QTextDocument and turns clicks and keys on its link runs into an
 * opened address or a call of the owner's block. New text passes through showText, which stores
 * it, rebuilds the document and decides whether Tab can reach the field. Painting, hit testing and
 * the cursor share that one document. Size queries may leave it wrapped for another width, so
 * these readers lay it out for the current width first. Character positions in the stored text and
 * in the document must stay equal, because links are found by position.
 */
#include "KUILinkTextField.h"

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

#include <cmath>

namespace {
// The text sits this far inside the field, like a text field cell.
constexpr double kInset = 2.0;
} // namespace

KUILinkTextField::KUILinkTextField(QWidget *parent)
    : QWidget(parent)
    , m_textColor(QColor(17, 17, 17))
    , m_document(std::make_unique<QTextDocument>())
{
    // With no document margin, document coordinates start at the text itself and kInset is the
    // only horizontal padding.
    m_document->setDocumentMargin(0);
    // Move events must arrive without a pressed button, or the hand cursor would not follow the
    // pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, so the field grows taller as its text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuildDocument();
}

KUILinkTextField::~KUILinkTextField() = default;

void KUILinkTextField::setUseDefaultLinkAttribute(bool use)
{
    m_useDefaultLinkAttribute = use;
    // The switch changes which runs count as links, so a pointer at rest may now need another
    // cursor.
    updateCursor(mapFromGlobal(QCursor::pos()));
    updateFocusPolicy();
}

void KUILinkTextField::setActionBlock(std::function<void()> block)
{
    // A block can make a coloured run without an address usable, so Tab access is decided again.
    m_actionBlock = std::move(block);
    updateFocusPolicy();
}

void KUILinkTextField::drawActionAttributedTextField(const AttributedString &text)
{
    showText(text);
}

TextRange KUILinkTextField::styleLink(AttributedString &text, const QString &linkString,
    const QColor &textColor, const QColor &underlineColor, const std::optional<QFont> &font)
{
    // An empty phrase would be found at position 0 and give an empty range there, so it counts as
    // not found.
    const qint64 at = linkString.isEmpty() ? -1 : text.string().indexOf(linkString);
    if (at < 0)
        return {-1, 0};
    // In "Read the terms", the phrase "terms" gives {9, 5}, which covers characters 9 to 13.
    const TextRange range {at, linkString.size()};
    if (font)
        text.setFont(*font, range);
    text.setUnderline(true, range);
    // In the own-link model this colour is more than decoration: linkRecords finds link runs by
    // it.
    text.setForegroundColor(textColor, range);
    if (underlineColor.isValid())
        text.setUnderlineColor(underlineColor, range);
    return range;
}

void KUILinkTextField::drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
    AttributedString text, const QString &linkString, const QColor &textColor, const QColor &underlineColor,
    const std::optional<QFont> &font, const QUrl &url)
{
    // A phrase that does not occur leaves the text as it is, with no link.
    const TextRange range = styleLink(text, linkString, textColor, underlineColor, font);
    // Recorded before showText, because the focus decision made there already looks the address
    // up. A link starting at 9 gets the key "9l".
    if (range.location >= 0)
        m_urlDictionay.insert(linkKey(range.location), url);
    showText(text);
}

void KUILinkTextField::drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
    AttributedString text, const QString &linkString, const QColor &textColor, const QColor &underlineColor,
    const std::optional<QFont> &font, std::function<void()> block)
{
    styleLink(text, linkString, textColor, underlineColor, font);
    showText(text);
    // In the own-link model a block wins over recorded addresses, whichever link run is clicked.
    setActionBlock(std::move(block));
}

void KUILinkTextField::drawLinkTextField(const QString &plain, const QString &linkString, const QUrl &url)
{
    AttributedString text(plain);
    const qint64 at = linkString.isEmpty() ? -1 : plain.indexOf(linkString);
    if (at >= 0) {
        const TextRange range {at, linkString.size()};
        const QColor linkBlue = palette().color(QPalette::Link);
        // The link attribute is followed only in the standard model; this method leaves the choice
        // of model as the caller set it.
        text.setLink(url, range);
        text.setUnderline(true, range);
        text.setForegroundColor(linkBlue, range);
        text.setUnderlineColor(linkBlue, range);
    }
    showText(text);
}

void KUILinkTextField::setStringValue(const QString &text)
{
    showText(AttributedString(text));
}

void KUILinkTextField::setTextColor(const QColor &color)
{
    // The colour is handed over at paint time, so a repaint is enough and the document stays as it
    // is.
    m_textColor = color;
    update();
}

void KUILinkTextField::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    rebuildDocument();
}

void KUILinkTextField::showText(const AttributedString &text)
{
    // The text must be stored first, since both the rebuild and the focus decision read m_text.
    m_text = text;
    rebuildDocument();
    updateFocusPolicy();
}

QUrl KUILinkTextField::addressOf(const LinkRecord &record) const
{
    // In the own-link model record.url holds a colour, so the address has to come from the
    // dictionary by the run's start.
    if (m_useDefaultLinkAttribute)
        return record.url.toUrl();
    return m_urlDictionay.value(linkKey(record.range.location));
}

bool KUILinkTextField::hasKeyboardLink() const
{
    // What a click can reach: a link run that runs the block or has an address.
    const auto attribute
        = m_useDefaultLinkAttribute ? AttributedString::Link : AttributedString::ForegroundColor;
    // One usable run is enough. With a block, a coloured run needs no address, but text without a
    // coloured run still gives false.
    for (const AttributedString::Run &run : m_text.runs(attribute)) {
        if (!m_useDefaultLinkAttribute && m_actionBlock)
            return true;
        const QUrl url = m_useDefaultLinkAttribute ? run.value.toUrl()
                                                   : m_urlDictionay.value(linkKey(run.range.location));
        if (url.isValid() && !url.isEmpty())
            return true;
    }
    return false;
}

bool KUILinkTextField::activateFirstLink()
{
    // The block runs here without a search for a link run; keyPressEvent asks hasKeyboardLink
    // beforehand.
    if (m_actionBlock && !m_useDefaultLinkAttribute) {
        // Keep the block alive while it runs: it may replace itself.
        const std::function<void()> block = m_actionBlock;
        block();
        return true;
    }
    // Records come in text order, and links without a usable address are passed over until one can
    // be opened.
    for (const LinkRecord &record : linkRecords()) {
        const QUrl url = addressOf(record);
        if (url.isValid() && !url.isEmpty()) {
            Workspace::openURL(url);
            return true;
        }
    }
    return false;
}

void KUILinkTextField::updateFocusPolicy()
{
    // Only the two policies this field sets itself are changed.
    const Qt::FocusPolicy policy = focusPolicy();
    if (policy != Qt::NoFocus && policy != Qt::TabFocus)
        return;
    setFocusPolicy(hasKeyboardLink() ? Qt::TabFocus : Qt::NoFocus);
}

void KUILinkTextField::keyPressEvent(QKeyEvent *event)
{
    // Other keys, and activation keys when there is nothing to act on, go to the base class so
    // that a parent can still use them.
    if (KeyActivation::isActivation(event) && hasKeyboardLink()) {
        event->accept();
        // Repeats of a held key are swallowed without effect, so one long press opens the link
        // once.
        if (!event->isAutoRepeat())
            activateFirstLink();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KUILinkTextField::rebuildDocument()
{
    m_document->clear();
    m_document->setDefaultFont(font());
    QTextOption option = m_document->defaultTextOption();
    // Only the horizontal part goes into the document; textOrigin applies the vertical part.
    option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    // A word longer than the line, such as a long address, is broken inside instead of running out
    // of the field.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document->setDefaultTextOption(option);
    QTextCursor cursor(m_document.get());
    QString text = m_text.string();
    // One character replaces one character, so the ranges of m_text still fit. insertText then
    // starts a new block at each line feed.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    cursor.insertText(text);
    // Each format is merged over its own character range; text outside these ranges keeps the
    // default font and the field's colour.
    for (const QTextLayout::FormatRange &range : m_text.formats()) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    layoutDocument(width());
    updateGeometry();
    update();
    // New text can bring a link under a pointer that has not moved, and no move event would report
    // that.
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void KUILinkTextField::layoutDocument(double width) const
{
    // A width of 100 leaves 96 for text. A width of 3 would give -1, which QTextDocument takes as
    // "do not wrap", so the result is held at 1 or more.
    const double textWidth = std::max(1.0, width - 2 * kInset);
    // Setting the width lays the text out again, so an unchanged width is skipped; painting and
    // pointer moves come through here often.
    if (m_document->textWidth() != textWidth)
        m_document->setTextWidth(textWidth);
}

// Needs a document already laid out for the current width, since the vertical place depends on its
// height. In a field 40 high, text 16 high starts at 12 when centred and at 24 when at the bottom.
// Text taller than the field starts at 0, so its beginning stays visible.
QPointF KUILinkTextField::textOrigin() const
{
    double y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = std::max(0.0, (height() - m_document->size().height()) / 2.0);
    else if (m_alignment & Qt::AlignBottom)
        y = std::max(0.0, height() - m_document->size().height());
    return {kInset, y};
}

// Cuts each link run first by text block and then by wrapped line, giving one rectangle per piece.
// A run over characters 10 to 29 with a line break at 20 gives two records, 10 to 19 and 20 to 29.
QList<KUILinkTextField::LinkRecord> KUILinkTextField::linkRecords() const
{
    layoutDocument(width());
    QList<LinkRecord> records;
    const auto attribute
        = m_useDefaultLinkAttribute ? AttributedString::Link : AttributedString::ForegroundColor;
    const QPointF origin = textOrigin();
    for (const AttributedString::Run &run : m_text.runs(attribute)) {
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
            const qint64 blockStart = block.position();
            const qint64 from = std::max(run.range.location, blockStart);
            // A block's length counts its closing separator, which is taken off here. In "ab\ncd",
            // a run {1, 3} gives 1 to 2 in the first block and 3 to 4 in the second, ends
            // excluded.
            const qint64 to = std::min(run.range.end(), blockStart + block.length() - 1);
            if (to <= from)
                continue;
            const QTextLayout *layout = block.layout();
            const QPointF blockOrigin
                = origin + m_document->documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // Line positions count from the block's start and run positions from the
                // document's start, so they are brought to the same base before comparing.
                const qint64 lineStart = blockStart + line.textStart();
                const qint64 lineEnd = lineStart + line.textLength();
                const qint64 a = std::max(from, lineStart);
                const qint64 b = std::min(to, lineEnd);
                if (b <= a)
                    continue;
                const double x1 = line.cursorToX(int(a - blockStart));
                const double x2 = line.cursorToX(int(b - blockStart));
                // In right-to-left text the end can lie left of the start, hence the minimum and
                // the absolute width.
                const QRectF rect(blockOrigin.x() + std::min(x1, x2), blockOrigin.y() + line.y(),
                    std::abs(x2 - x1), line.height());
                // Each piece carries the whole run's range, so its start still gives the
                // dictionary key even on a later line.
                records.append({run.range, run.value, rect});
            }
        }
    }
    return records;
}

qint64 KUILinkTextField::characterIndexAt(const QPointF &point) const
{
    layoutDocument(width());
    const QPointF local = point - textOrigin();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
        // The lower edge is excluded, so a point on the border of two blocks belongs to just one
        // of them.
        if (local.y() < blockRect.top() || local.y() >= blockRect.bottom())
            continue;
        const QTextLayout *layout = block.layout();
        const QPointF inBlock = local - blockRect.topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (inBlock.y() < line.y() || inBlock.y() >= line.y() + line.height())
                continue;
            // Only points over the line's text count: a click beside the text
            // is not a click on its last character. The text's own edges
            // include the offset of a centred or right-aligned line.
            const double left = line.cursorToX(line.textStart());
            const double right = line.cursorToX(line.textStart() + line.textLength());
            if (line.textLength() == 0 || inBlock.x() < std::min(left, right)
                || inBlock.x() >= std::max(left, right))
                return -1;
            // Asks for the character under the point; the default mode would give the nearest gap
            // between characters, which may belong to the next one.
            const int cursor = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
            // Keeps the result on this line's own characters, never on the position after the last
            // one.
            const int index = std::clamp(cursor, line.textStart(), line.textStart() + line.textLength() - 1);
            return block.position() + index;
        }
    }
    return -1;
}

int KUILinkTextField::heightForWidth(int width) const
{
    // Leaves the document wrapped for the asked width, which may differ from the widget's.
    layoutDocument(width);
    return int(std::ceil(m_document->size().height()));
}

QSize KUILinkTextField::sizeHint() const
{
    // The width of the text on one line: measured unwrapped, since the last
    // layout may have been for a width too narrow for it (a field not shown yet).
    const double laidOut = m_document->textWidth();
    m_document->setTextWidth(-1);
    const double ideal = m_document->idealWidth() + 2 * kInset;
    // Puts the former wrap width back, so measuring leaves no unwrapped layout behind.
    m_document->setTextWidth(laidOut);
    // The hinted width is that of the unwrapped text, but the height is for the width the widget
    // has now, if any.
    const int w = width() > 0 ? width() : int(std::ceil(ideal));
    return {int(std::ceil(ideal)), heightForWidth(w)};
}

QSize KUILinkTextField::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the field below its ideal width, and the text
    // then wraps.
    return {0, QFontMetrics(font()).height()};
}

void KUILinkTextField::paintEvent(QPaintEvent *)
{
    layoutDocument(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(textOrigin());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_textColor);
    // The painter is already moved to the text origin, so the clip is moved back by it: with
    // origin (2, 12) it starts at (-2, -12).
    context.clip = QRectF(QPointF(0, 0) - textOrigin(), size());
    m_document->documentLayout()->draw(&painter, context);
    if (FocusRing::shows(this)) {
        // The focus ring is drawn in widget coordinates, so the shift to the text origin has to go
        // first.
        painter.resetTransform();
        FocusRing::draw(&painter, rect(), 3, QColor(), 0, 1.5);
    }
}

void KUILinkTextField::updateCursor(const QPointF &point)
{
    bool overLink = false;
    // Callers also pass the global pointer position, which may lie outside the field.
    if (rect().contains(point.toPoint())) {
        for (const LinkRecord &record : linkRecords()) {
            if (record.rect.contains(point)) {
                overLink = true;
                break;
            }
        }
    }
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KUILinkTextField::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void KUILinkTextField::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default, and the release would then go to the parent instead of
    // this field.
    event->accept();
}

void KUILinkTextField::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 index = characterIndexAt(event->position());
    if (index < 0)
        return;
    const QList<LinkRecord> records = linkRecords();
    // The click is matched by character, not by rectangle, so any line of a wrapped link finds the
    // same run.
    const auto hit = std::find_if(records.begin(), records.end(),
        [index](const LinkRecord &record) { return record.range.contains(index); });
    if (hit == records.end())
        return;
    if (m_useDefaultLinkAttribute) {
        Workspace::openURL(hit->url.toUrl());
        return;
    }
    if (m_actionBlock) {
        // Keep the block alive while it runs: it may replace itself.
        const std::function<void()> block = m_actionBlock;
        block();
        return;
    }
    const auto url = m_urlDictionay.constFind(linkKey(hit->range.location));
    // A coloured run without a recorded address does nothing when clicked.
    if (url != m_urlDictionay.constEnd())
        Workspace::openURL(*url);
}

void KUILinkTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDocument(width());
}

void KUILinkTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The document holds its own copy of the font, so a change on the widget reaches it only
    // through a rebuild.
    if (event->type() == QEvent::FontChange)
        rebuildDocument();
}
