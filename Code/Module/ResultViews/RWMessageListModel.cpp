#include "RWMessageListModel.h"

#include "ChatPictureLoader.h"
#include "KPMSizeManager.h"

#include "AppShared/KPMCommonFunction.h"

#include <cmath>

namespace {
// Bytes of bubble texts and icons kept for painting (the file pictures are
// kept by the picture loader).
constexpr qsizetype kContentCacheBytes = 16 * 1024 * 1024;

bool hasFilePicture(const RWMessageRow &row)
{
    return row.isAttachment && !row.isNotice && KPMSizeManager::hasFilePicture(row.kind);
}
} // namespace

RWMessageListModel::RWMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_pictures(new ChatPictureLoader(this))
{
    m_contents.setMaxCost(kContentCacheBytes);
    connect(m_pictures, &ChatPictureLoader::pictureReady, this, &RWMessageListModel::pictureArrived);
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
        return QSize(-1, row.height);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.isNotice ? row.noticeText : row.message->text();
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

RWMessageRow RWMessageListModel::makeRow(const IOSBaseSingleItemPtr &message)
{
    RWMessageRow row;
    row.message = message;
    const auto attachment = message->attachment();
    row.kind = attachment ? attachment->type() : 0;
    row.isNotice = message->isNotice();
    row.isAttachment = message->isAttachment();
    row.failed = !message->isSendSuccess() && !message->isReceived();
    if (row.isNotice) {
        row.noticeText = KPMSizeManager::getNoticeContents(message);
        row.bubble = KPMSizeManager::messageContentSize(row.noticeText, false, 0);
    } else if (row.isAttachment) {
        row.bubble = KPMSizeManager::messageSubViewSizeWithItem(attachment, {}, 0);
    } else {
        const QString text = KPMCommonFunction::returnNotNullString(QVariant(message->text()));
        row.bubble = KPMSizeManager::messageContentSize(text, true, 0);
    }
    row.height = calculateCellHeight(row);
    return row;
}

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
    if (h == 65)
        h = 100;
    return int(h);
}

void RWMessageListModel::resetRows(const IOSItemList &messages)
{
    beginResetModel();
    m_rows.clear();
    m_contents.clear();
    m_pictures->clear();
    m_shownFirst = m_shownLast = -1;
    m_rows.reserve(size_t(messages.size()));
    for (const auto &item : messages) {
        if (auto message = item_cast<IOSBaseSingleItem>(item))
            m_rows.push_back(makeRow(message));
    }
    endResetModel();
}

void RWMessageListModel::prependRows(const IOSItemList &messages)
{
    std::vector<RWMessageRow> rows;
    rows.reserve(size_t(messages.size()));
    for (const auto &item : messages) {
        if (auto message = item_cast<IOSBaseSingleItem>(item))
            rows.push_back(makeRow(message));
    }
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    const int added = int(rows.size());
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (m_shownFirst >= 0) {
        m_shownFirst += added;
        m_shownLast += added;
    }
    endInsertRows();
}

void RWMessageListModel::refreshAll()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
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
    list.reserve(qsizetype(m_rows.size()));
    for (const RWMessageRow &row : m_rows)
        list.append(row.message);
    return list;
}

RWMessageContent RWMessageListModel::contentAt(int row) const
{
    const RWMessageRow &r = m_rows.at(size_t(row));
    if (!r.isAttachment || r.isNotice)
        return {};
    RWMessageContent content;
    if (const RWMessageContent *cached = m_contents.object(r.message.get())) {
        content = *cached;
    } else {
        auto *made = new RWMessageContent;
        KPMSizeManager::messageSubViewContentWithItem(
            r.message->attachment(),
            [made](const QString &title, const QImage &picture, const QString &text1, const QString &text2) {
                made->title = title;
                made->picture = picture;
                made->text1 = text1;
                made->text2 = text2;
            });
        content = *made;
        m_contents.insert(r.message.get(), made, qMax<qsizetype>(1024, made->picture.sizeInBytes()));
    }
    if (hasFilePicture(r)) {
        const IOSBaseItemPtr attachment = r.message->attachment();
        QImage picture;
        if (!m_pictures->cachedPicture(attachment, &picture))
            m_pictures->requestPicture(attachment);
        content.picture = picture.isNull() ? placeholder(r) : picture;
    }
    return content;
}

QImage RWMessageListModel::placeholder(const RWMessageRow &row) const
{
    const QSize size = row.bubble.toSize();
    const QString key = QStringLiteral("%1:%2x%3").arg(row.kind == 10 ? 10 : 1).arg(size.width()).arg(size.height());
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
            shown.append(r.message->attachment());
    }
    m_pictures->setVisibleItems(shown);
}

void RWMessageListModel::pictureArrived(const IOSBaseItemPtr &attachment)
{
    // Only a row still on screen that still shows the item is repainted; a
    // picture for a row scrolled away waits in the cache.
    if (m_shownFirst < 0)
        return;
    const int last = qMin(m_shownLast, int(m_rows.size()) - 1);
    for (int row = m_shownFirst; row <= last; ++row) {
        const RWMessageRow &r = m_rows[size_t(row)];
        if (hasFilePicture(r) && r.message->attachment() == attachment) {
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
            return;
        }
    }
}
