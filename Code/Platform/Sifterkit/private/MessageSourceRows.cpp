#include "MessageSourceRows.h"

#include "../IOSBaseSingleItem.h"

#include <limits>

namespace {

bool isBit(qint64 value)
{
    return value == 0 || value == 1;
}

template <typename T> bool fits(qint64 value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Rows reserved at most ahead of reading: the store's highest ROWID is only
// a hint (deleted rows leave gaps), and untouched room costs no memory.
constexpr qint64 kMaxReserve = qint64(1) << 22;
// Bytes of a typical guid ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX").
constexpr qint64 kGuidBytes = 36;

} // namespace

void MessageSourceRows::reserve(qint64 rows)
{
    rows = qBound<qint64>(0, rows, kMaxReserve);
    m_rows.reserve(size_t(rows));
    m_guids.reserve(rows * kGuidBytes);
}

quint32 MessageSourceRows::append(const Columns &row)
{
    const quint32 number = quint32(m_rows.size());
    const quint32 guidStart = m_rows.empty() ? 0 : m_rows.back().guidEnd;
    Row entry {
        row.date, row.dateRead, guidStart, qint32(row.handleId), qint32(row.itemType), qint16(row.error), 0};
    const bool narrow = fits<qint32>(row.handleId) && fits<qint16>(row.error) && isBit(row.isSent)
        && isBit(row.isDelivered) && isBit(row.isAudioMessage)
        && qint64(guidStart) + row.guid.size() <= std::numeric_limits<quint32>::max();
    if (row.guid.isNull())
        entry.flags |= NullGuid;
    if (narrow) {
        entry.flags |= (row.isSent ? Sent : 0) | (row.isDelivered ? Delivered : 0)
            | (row.isAudioMessage ? AudioMessage : 0);
        m_guids.append(row.guid);
        entry.guidEnd = quint32(m_guids.size());
    } else {
        m_wide.insert(number,
            WideRow {row.handleId, row.isSent, row.isDelivered, row.error, row.isAudioMessage,
                row.guid.toByteArray()});
    }
    m_rows.push_back(entry);
    return number;
}

QVariantMap MessageSourceRows::toMap(quint32 number, const IOSBaseSingleItem &record) const
{
    if (number >= m_rows.size())
        return QVariantMap();
    const Row &row = m_rows[number];
    qint64 handleId = row.handleId;
    qint64 isSent = (row.flags & Sent) ? 1 : 0;
    qint64 isDelivered = (row.flags & Delivered) ? 1 : 0;
    qint64 error = row.error;
    qint64 isAudioMessage = (row.flags & AudioMessage) ? 1 : 0;
    QByteArrayView guid;
    if (const auto wide = m_wide.constFind(number); wide != m_wide.constEnd()) {
        handleId = wide->handleId;
        isSent = wide->isSent;
        isDelivered = wide->isDelivered;
        error = wide->error;
        isAudioMessage = wide->isAudioMessage;
        guid = wide->guid;
    } else if (!(row.flags & NullGuid)) {
        const quint32 start = number == 0 ? 0 : m_rows[number - 1].guidEnd;
        guid = QByteArrayView(m_guids.constData() + start, row.guidEnd - start);
    }
    if (row.flags & NullGuid)
        guid = QByteArrayView();
    return {{QStringLiteral("ROWID"), record.messageId()}, {QStringLiteral("guid"), QString::fromUtf8(guid)},
        {QStringLiteral("text"), record.text()}, {QStringLiteral("handle_id"), handleId},
        {QStringLiteral("handle"), m_handles.value(handleId)},
        {QStringLiteral("is_from_me"), record.isReceived() ? 0 : 1}, {QStringLiteral("date"), row.date},
        {QStringLiteral("date_read"), row.dateRead}, {QStringLiteral("service"), record.service()},
        {QStringLiteral("is_sent"), isSent}, {QStringLiteral("is_delivered"), isDelivered},
        {QStringLiteral("error"), error}, {QStringLiteral("item_type"), int(row.itemType)},
        {QStringLiteral("destination_caller_id"), record.belong()},
        {QStringLiteral("is_audio_message"), isAudioMessage}};
}
