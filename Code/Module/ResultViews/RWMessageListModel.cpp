#include "RWMessageListModel.h"

#include "KPMSizeManager.h"

#include "AppShared/KPMCommonFunction.h"

#include <cmath>

namespace {
// Bytes of decoded pictures kept for painting.
constexpr qsizetype kContentCacheBytes = 64 * 1024 * 1024;
} // namespace

RWMessageListModel::RWMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_contents.setMaxCost(kContentCacheBytes);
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
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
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
    if (const RWMessageContent *cached = m_contents.object(r.message.get()))
        return *cached;
    auto *content = new RWMessageContent;
    KPMSizeManager::messageSubViewSizeWithItem(
        r.message->attachment(),
        [content](const QString &title, const QImage &picture, const QString &text1, const QString &text2) {
            content->title = title;
            content->picture = picture;
            content->text1 = text1;
            content->text2 = text2;
        },
        0);
    const RWMessageContent copy = *content;
    m_contents.insert(r.message.get(), content, qMax<qsizetype>(1024, content->picture.sizeInBytes()));
    return copy;
}
