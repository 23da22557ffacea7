/*
 * Turns loaded chat messages into measured table rows and serves the view their sizes, bubble
 * contents and pictures. makeRows gives each row a natural bubble size that depends on no row
 * width; fitRow derives the shown bubble and the row height from it, so widening the pane again
 * restores the full size. setRowWidth refits the rows near the screen at once and leaves the rest
 * to refitSlice, driven by a timer. contentAt combines a content cache with the picture loader,
 * and pictureArrived repaints a row when its picture is there. Both the refit order and the
 * repainting depend on the range last given to setShownRows.
 */
#include "RWMessageListModel.h"

#include "KPMSizeManager.h"
#include "VisibleItemsLoader.h"

#include "AppShared/KPMCommonFunction.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {
// Bytes of bubble texts and icons kept for painting (the file pictures are
// kept by the picture loader).
constexpr qsizetype kContentCacheBytes = 16 * 1024 * 1024;

// Narrow rows never squeeze a bubble below this.
constexpr qreal kNarrowestBubble = 60;
// A voice message's length shows beside its bubble, in this much room.
constexpr qreal kVoiceLengthRoom = 68;
// The bubble's margins around its text (KPMSizeManager).
constexpr qreal kTextMargins = 20;

// contentAt, setShownRows and pictureArrived share this test, so a row that requests a picture
// also counts as visible to the loader and is found again when the picture arrives.
bool hasFilePicture(const RWMessageRow &row)
{
    return row.isAttachment && !row.isNotice && KPMSizeManager::hasFilePicture(row.kind);
}

// The text a text-sized bubble shows: the message's text, or a call's
// length and a news card's line.
QString bubbleText(const RWMessageRow &row)
{
    if (!row.isAttachment)
        return KPMCommonFunction::returnNotNullString(QVariant(row.message->text()));
    QString text;
    // The callback writes to a local by reference, so it has to run before this call returns.
    KPMSizeManager::messageSubViewContentWithItem(row.attachment,
        [&text](const QString &, const QImage &, const QString &text1, const QString &) { text = text1; });
    return text;
}

// The bubble of the row within the width limit.
QSizeF fittedBubble(const RWMessageRow &row, qreal limit)
{
    // fitRow calls this only when the natural width exceeds the limit, so the shrinking factor
    // below stays under 1.
    const QSizeF natural = row.natural;
    // The wrap width leaves out the margins: with a limit of 300 the text wraps at 280.
    if (!row.isAttachment)
        return KPMSizeManager::messageContentSize(bubbleText(row), limit - kTextMargins, true, 0);
    switch (row.kind) {
    case 11:
    case 12:
    case 18:
        return KPMSizeManager::messageContentSize(bubbleText(row), limit - kTextMargins, true, 0);
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
        // Drawn to their width: names and addresses end in "…".
        return QSizeF(limit, natural.height());
    default: {
        // Pictures and empty bubbles keep their proportions.
        const qreal scale = limit / natural.width();
        // A picture of 400 × 300 at limit 200 becomes 200 × 150. The lower bound of 1 keeps a very
        // flat one, such as 400 × 1, from losing its height to the rounding.
        return QSizeF(limit, qMax<qreal>(1, std::floor(natural.height() * scale)));
    }
    }
}
} // namespace

qreal RWMessageListModel::bubbleWidthLimit(qreal rowWidth)
{
    // A row 400 wide leaves 400 - 36 - 20 - 2 = 342 for the bubble; one 100 wide would leave 42
    // and gets 60 instead.
    return qMax(
        kNarrowestBubble, std::floor(rowWidth - kBubbleLeading - kBubbleTrailing - 2 * kBubbleBorder));
}

qreal RWMessageListModel::noticeWidthLimit(qreal rowWidth)
{
    // The leading room counts twice here, so a row 400 wide leaves 328 for a notice.
    return qMax(kNarrowestBubble, std::floor(rowWidth - 2 * kBubbleLeading));
}

void RWMessageListModel::fitRow(RWMessageRow &row, qreal rowWidth)
{
    // Each fit starts from the natural size, not from the last fitted one; otherwise a bubble once
    // shrunk could not grow back.
    row.bubble = row.natural;
    if (rowWidth > 0 && row.isNotice) {
        const qreal limit = noticeWidthLimit(rowWidth);
        if (row.natural.width() > limit)
            row.bubble = KPMSizeManager::messageContentSize(row.noticeText, limit, false, 0);
    } else if (rowWidth > 0) {
        qreal limit = bubbleWidthLimit(rowWidth);
        // In a row 400 wide a voice bubble gets at most 342 - 68 = 274.
        if (row.isAttachment && row.kind == 3)
            limit = qMax(kNarrowestBubble, limit - kVoiceLengthRoom);
        if (row.natural.width() > limit)
            row.bubble = fittedBubble(row, limit);
    }
    // The height is worked out from the bubble, so it has to follow the fitting.
    row.height = calculateCellHeight(row);
    row.fittedFor = rowWidth;
}

RWMessageListModel::RWMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_pictures(new VisibleItemsLoader(
          QStringLiteral("com.kovamir.chatPictures"), &KPMSizeManager::loadAttachmentPicture, this))
    , m_refit(new QTimer(this))
{
    // Costs are counted in bytes, as contentAt passes them on insertion.
    m_contents.setMaxCost(kContentCacheBytes);
    // An interval of 0 fires whenever the event loop has handled its pending events, so input and
    // painting get their turn between two slices.
    m_refit->setInterval(0);
    connect(m_refit, &QTimer::timeout, this, &RWMessageListModel::refitSlice);
    connect(m_pictures, &VisibleItemsLoader::pictureReady, this, &RWMessageListModel::pictureArrived);
}

int RWMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RWMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const RWMessageRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case HeightRole:
        return row.height;
    case Qt::SizeHintRole:
        // The width of -1 prescribes nothing; the height alone matters to the view.
        return QSize(-1, row.height);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.isNotice ? row.noticeText : row.message->text();
    // The state belongs to the message, so all rows made from one message show the same check
    // mark.
    case Qt::CheckStateRole:
        return row.message->isSelected() == 1 ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags RWMessageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QList<IOSChatAttachmentItemPtr> RWMessageListModel::shownAttachments(const IOSBaseSingleItem &message)
{
    QList<IOSChatAttachmentItemPtr> list;
    if (!message.isAttachment())
        return list;
    for (const IOSBaseItemPtr &item : message.attachments()) {
        if (auto attachment = item_cast<IOSChatAttachmentItem>(item))
            list.append(attachment);
    }
    // The single attachment stands in when the list yields none. It is added before the filter
    // below, so kinds 15 and 17 are dropped here too.
    if (list.isEmpty() && message.attachment())
        list.append(message.attachment());
    // Kinds 15 and 17 are neither shown nor counted.
    list.removeIf([](const IOSChatAttachmentItemPtr &a) { return a->type() == 15 || a->type() == 17; });
    return list;
}

// The message must not be null. The result holds at least one row, which makeRow relies on when it
// takes the front.
std::vector<RWMessageRow> RWMessageListModel::makeRows(const IOSBaseSingleItemPtr &message)
{
    std::vector<RWMessageRow> rows;
    RWMessageRow base;
    base.message = message;
    base.isNotice = message->isNotice();
    // A received message never counts as failed, whatever its send state says.
    base.failed = !message->isSendSuccess() && !message->isReceived();
    if (base.isNotice) {
        base.noticeText = KPMSizeManager::getNoticeContents(message);
        base.natural = base.bubble = KPMSizeManager::messageContentSize(base.noticeText, false, 0);
        base.height = calculateCellHeight(base);
        rows.push_back(base);
        return rows;
    }
    const QList<IOSChatAttachmentItemPtr> attachments = shownAttachments(*message);
    for (const IOSChatAttachmentItemPtr &attachment : attachments) {
        RWMessageRow row = base;
        row.attachment = attachment;
        row.kind = attachment->type();
        row.isAttachment = true;
        row.natural = row.bubble = KPMSizeManager::messageSubViewSizeWithItem(attachment, {}, 0);
        row.height = calculateCellHeight(row);
        rows.push_back(row);
    }
    // The text of a message with attachments follows them in a row of its
    // own (a captioned picture shows its caption, a link its address).
    const QString text = KPMCommonFunction::returnNotNullString(QVariant(message->text()));
    const bool captioned = std::any_of(attachments.cbegin(), attachments.cend(),
        [](const IOSChatAttachmentItemPtr &a) { return a->type() == 16 || a->type() == 6; });
    // Two attachments of kind 1 with the text "Hi" give three rows. One attachment of kind 6 or 16
    // is enough to suppress the text row for the whole message. Without shown attachments there is
    // a text row even for an empty text.
    if (rows.empty() || (!text.isEmpty() && !captioned)) {
        RWMessageRow row = base;
        row.natural = row.bubble = KPMSizeManager::messageContentSize(text, true, 0);
        row.height = calculateCellHeight(row);
        rows.push_back(row);
    }
    return rows;
}

RWMessageRow RWMessageListModel::makeRow(const IOSBaseSingleItemPtr &message)
{
    return makeRows(message).front();
}

// Reads row.bubble, so the bubble must be set first. A text or attachment bubble 40 high gives 40
// + 65 = 105, or 130 when the message failed; a notice 20 high gives 98 - 42 = 56.
int RWMessageListModel::calculateCellHeight(const RWMessageRow &row)
{
    const auto &message = row.message;
    qint64 h = 65;
    if (row.isNotice) {
        if (KPMCommonFunction::returnNotNullString(QVariant(message->strNotice())).isEmpty())
            h = 53;
        else
            h = qint64(std::floor(row.bubble.height() + 78)) - 42;
    } else if (row.isAttachment) {
        h = qint64(std::floor(row.bubble.height() + 65));
    } else if (!KPMCommonFunction::returnNotNullString(QVariant(message->text())).isEmpty()) {
        h = qint64(std::floor(row.bubble.height() + 65));
    }
    if (row.failed)
        h += 25;
    // 65 is the start value, which an empty text leaves unchanged; such a row gets a height of
    // 100.
    if (h == 65)
        h = 100;
    return int(h);
}

// Adds to rows and count without clearing them. count grows by messages, not by rows, and entries
// of another class are skipped.
void RWMessageListModel::appendRowsOf(
    const IOSItemList &messages, std::vector<RWMessageRow> &rows, int &count) const
{
    rows.reserve(rows.size() + size_t(messages.size()));
    for (const auto &item : messages) {
        if (auto message = item_cast<IOSBaseSingleItem>(item)) {
            std::vector<RWMessageRow> parts = makeRows(message);
            // Fitting before the rows reach the model spares the view a second layout. With the
            // width still 0 they stay natural, which their fittedFor of 0 already records.
            if (m_rowWidth > 0) {
                for (RWMessageRow &part : parts)
                    fitRow(part, m_rowWidth);
            }
            rows.insert(
                rows.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
            ++count;
        }
    }
}

void RWMessageListModel::resetRows(const IOSItemList &messages)
{
    beginResetModel();
    m_rows.clear();
    // The cache is keyed by raw attachment pointers. Once the rows let go of their attachments, a
    // new one could sit at an old address and be given the wrong content.
    m_contents.clear();
    m_pictures->clear();
    // The old row numbers mean nothing after a reset; until the view calls setShownRows again, no
    // row counts as visible.
    m_shownFirst = m_shownLast = -1;
    m_messageCount = 0;
    m_refit->stop();
    m_refitUp = -1;
    m_refitDown = 0;
    appendRowsOf(messages, m_rows, m_messageCount);
    endResetModel();
}

void RWMessageListModel::prependRows(const IOSItemList &messages)
{
    std::vector<RWMessageRow> rows;
    int count = 0;
    appendRowsOf(messages, rows, count);
    // An empty insertion must not be announced, as its last row would lie before its first.
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    const int added = int(rows.size());
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    m_messageCount += count;
    // The same messages stay on screen under higher numbers: with 50 rows added, 10 to 20 becomes
    // 60 to 70.
    if (m_shownFirst >= 0) {
        m_shownFirst += added;
        m_shownLast += added;
    }
    // The open ranges move along with their rows. A finished upper walk at -1 moves to 49 for 50
    // new rows; these are already fitted, so refitRows passes over them.
    if (m_refit->isActive()) {
        m_refitUp += added;
        m_refitDown += added;
    }
    endInsertRows();
}

void RWMessageListModel::appendRows(const IOSItemList &messages)
{
    std::vector<RWMessageRow> rows;
    int count = 0;
    appendRowsOf(messages, rows, count);
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    // The new rows are already fitted for m_rowWidth, so a running refit needs no change of its
    // bounds; it skips them when it gets there.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    m_messageCount += count;
    endInsertRows();
}

void RWMessageListModel::refreshAll()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
}

void RWMessageListModel::setRowWidth(qreal width)
{
    // A negative width counts as 0, which means natural sizes.
    width = qMax<qreal>(0, width);
    if (width == m_rowWidth)
        return;
    m_rowWidth = width;
    // Placeholders are drawn at their bubble's size.
    m_placeholders.clear();
    if (m_rows.empty())
        return;
    // The rows on screen (the newest when none has shown yet) and a margin
    // around them now, the others from the event loop.
    const int last = int(m_rows.size()) - 1;
    // With 1000 rows and 500 to 520 on screen, rows 300 to 720 are fitted now; the walks then go
    // on from 299 upwards and from 721 downwards.
    const int from = qMax(0, (m_shownFirst >= 0 ? m_shownFirst : last) - kEagerRows);
    const int to = qMin(last, (m_shownFirst >= 0 ? m_shownLast : last) + kEagerRows);
    QPair<int, int> changed {-1, -1};
    refitRows(from, to, changed);
    m_refitUp = from - 1;
    m_refitDown = to + 1;
    if (isRefitting())
        m_refit->start();
    else
        m_refit->stop();
    // Reported last, so that a view answering the signal at once finds the bounds and the timer
    // already set.
    reportChanged(changed);
}

bool RWMessageListModel::isRefitting() const
{
    return m_refitUp >= 0 || m_refitDown < int(m_rows.size());
}

void RWMessageListModel::refitRows(int from, int to, QPair<int, int> &changed)
{
    for (int i = from; i <= to; ++i) {
        RWMessageRow &row = m_rows[size_t(i)];
        // Exact comparison is enough, because fittedFor is a copy of the width and not a computed
        // value.
        if (row.fittedFor == m_rowWidth)
            continue;
        const QSizeF before = row.bubble;
        fitRow(row, m_rowWidth);
        // The height follows from the bubble, so a row with an unchanged bubble needs no report.
        if (row.bubble != before) {
            // The result is one span: changes in rows 5 and 9 give 5 to 9, including the rows
            // between.
            changed.first = changed.first < 0 ? i : qMin(changed.first, i);
            changed.second = qMax(changed.second, i);
        }
    }
}

void RWMessageListModel::reportChanged(const QPair<int, int> &changed)
{
    if (changed.first >= 0)
        Q_EMIT dataChanged(index(changed.first), index(changed.second), {Qt::SizeHintRole});
}

void RWMessageListModel::refitSlice()
{
    constexpr int kSliceRows = 64;
    constexpr qint64 kSliceNs = 8 * 1000 * 1000;
    QElapsedTimer spent;
    spent.start();
    const int last = int(m_rows.size()) - 1;
    QPair<int, int> changed {-1, -1};
    // Rows the reader scrolled to meanwhile come first.
    if (m_shownFirst >= 0)
        refitRows(qMax(0, m_shownFirst - kSliceRows), qMin(last, m_shownLast + kSliceRows), changed);
    // If the visible rows alone use up the 8 ms, the walks wait for the next slice, where rows
    // fitted by then cost almost nothing.
    while (isRefitting() && spent.nsecsElapsed() < kSliceNs) {
        // One block below and one above in turn keeps the work close to the screen. From 721 the
        // lower walk fits 721 to 784 and goes on at 785; from 299 the upper one fits 299 to 236
        // and goes on at 235.
        if (m_refitDown <= last) {
            const int to = qMin(last, m_refitDown + kSliceRows - 1);
            refitRows(m_refitDown, to, changed);
            m_refitDown = to + 1;
        }
        if (m_refitUp >= 0) {
            const int from = qMax(0, m_refitUp - kSliceRows + 1);
            refitRows(from, m_refitUp, changed);
            m_refitUp = from - 1;
        }
    }
    if (!isRefitting())
        m_refit->stop();
    // One report for the slice: the view places its rows once.
    reportChanged(changed);
}

IOSBaseSingleItemPtr RWMessageListModel::messageAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    return m_rows[size_t(row)].message;
}

IOSItemList RWMessageListModel::messages() const
{
    IOSItemList list;
    list.reserve(m_messageCount);
    for (const RWMessageRow &row : m_rows) {
        // The rows of one message lie next to each other, so comparing with the last entry is
        // enough to list it once.
        if (list.isEmpty() || list.constLast() != row.message)
            list.append(row.message);
    }
    return list;
}

// A row out of range throws, unlike in messageAt, which answers null.
RWMessageContent RWMessageListModel::contentAt(int row) const
{
    const RWMessageRow &r = m_rows.at(size_t(row));
    if (!r.isAttachment || r.isNotice)
        return {};
    RWMessageContent content;
    if (const RWMessageContent *cached = m_contents.object(r.attachment.get())) {
        content = *cached;
    } else {
        auto *made = new RWMessageContent;
        KPMSizeManager::messageSubViewContentWithItem(r.attachment,
            [made](const QString &title, const QImage &picture, const QString &text1, const QString &text2) {
                made->title = title;
                made->picture = picture;
                made->text1 = text1;
                made->text2 = text2;
            });
        // Copied before the insertion: the cache takes ownership and deletes an entry at once if
        // its cost exceeds the limit, so made must not be used afterwards.
        content = *made;
        // The minimum of 1024 makes contents without a picture count too; at cost 0 they could
        // pile up without limit.
        m_contents.insert(r.attachment.get(), made, qMax<qsizetype>(1024, made->picture.sizeInBytes()));
    }
    if (hasFilePicture(r)) {
        const IOSBaseItemPtr attachment = r.attachment;
        QImage picture;
        // The file picture is not stored in m_contents, so a cached content never holds on to a
        // placeholder.
        if (!m_pictures->cachedPicture(attachment, &picture))
            m_pictures->requestPicture(attachment);
        content.picture = picture.isNull() ? placeholder(r) : picture;
    }
    return content;
}

QImage RWMessageListModel::placeholder(const RWMessageRow &row) const
{
    const QSize size = row.bubble.toSize();
    // Kind 10 has its own placeholder and the other kinds share one per size, for example
    // "1:300x300".
    const QString key
        = QStringLiteral("%1:%2x%3").arg(row.kind == 10 ? 10 : 1).arg(size.width()).arg(size.height());
    auto it = m_placeholders.constFind(key);
    if (it == m_placeholders.constEnd()) {
        // Few sizes occur (pictures show at 300 × 300 or their own size).
        if (m_placeholders.size() > 64)
            m_placeholders.clear();
        it = m_placeholders.insert(key, KPMSizeManager::filePicturePlaceholder(row.kind, row.bubble));
    }
    return *it;
}

void RWMessageListModel::setShownRows(int first, int last)
{
    // An invalid range means that nothing is on screen, and the loader is told so as well.
    if (first < 0 || last < first || size_t(last) >= m_rows.size()) {
        m_shownFirst = m_shownLast = -1;
        m_pictures->setVisibleItems({});
        return;
    }
    m_shownFirst = first;
    m_shownLast = last;
    QList<IOSBaseItemPtr> shown;
    for (int row = first; row <= last; ++row) {
        const RWMessageRow &r = m_rows[size_t(row)];
        if (hasFilePicture(r))
            shown.append(r.attachment);
    }
    m_pictures->setVisibleItems(shown);
}

void RWMessageListModel::pictureArrived(const IOSBaseItemPtr &attachment)
{
    // Only a row still on screen that still shows the item is repainted; a
    // picture for a row scrolled away waits in the cache.
    if (m_shownFirst < 0)
        return;
    // The range is cut to the rows that exist before it is used as an index.
    const int last = qMin(m_shownLast, int(m_rows.size()) - 1);
    for (int row = m_shownFirst; row <= last; ++row) {
        const RWMessageRow &r = m_rows[size_t(row)];
        if (hasFilePicture(r) && r.attachment == attachment) {
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
            return;
        }
    }
}
