/*
 * Packs message columns into fixed-size entries and later rebuilds them as a map of column names
 * to values. append() writes guids one after another into a shared buffer and stores where each
 * ends, so a row's guid begins where the row before stopped and entries must stay in the order
 * they were added. Rows that do not fit go whole into a side table under the same number. The
 * flags set by append() tell toMap() how to undo the packing.
 */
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

constexpr qsizetype kUuidText = 36;
constexpr qsizetype kUuidBytes = 16;

bool isDashAt(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The 16 bytes of a guid in the usual UUID text form (36 characters, dashes
// after the 8th, 12th, 16th and 20th hex digit) whose hex digits are all of
// one case; false for any other text, which is then kept as it is.
bool packUuid(QByteArrayView text, char *bytes, bool *lowerCase)
{
    if (text.size() != kUuidText)
        return false;
    bool upper = false, lower = false;
    int nibble = 0;
    for (qsizetype i = 0; i < kUuidText; ++i) {
        const char c = text[i];
        if (isDashAt(i)) {
            if (c != '-')
                return false;
            continue;
        }
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
            upper = true;
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
            lower = true;
        } else {
            return false;
        }
        // The high digit comes first and overwrites the byte, so the buffer needs no clearing:
        // "A7" gives 0xA0, then 0xA7.
        if (nibble % 2 == 0)
            bytes[nibble / 2] = char(value << 4);
        else
            bytes[nibble / 2] = char(bytes[nibble / 2] | value);
        ++nibble;
    }
    // One flag cannot restore mixed case, so such text is refused after bytes is already filled;
    // use bytes only when the result is true.
    if (upper && lower)
        return false;
    *lowerCase = lower;
    return true;
}

QByteArray unpackUuid(QByteArrayView bytes, bool lowerCase)
{
    const char *digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    QByteArray text;
    text.reserve(kUuidText);
    for (qsizetype i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.append('-');
        // As a signed char, 0x80 and above would shift to a negative index into digits.
        const auto byte = uchar(bytes[i]);
        text.append(digits[byte >> 4]);
        text.append(digits[byte & 15]);
    }
    return text;
}

// Rows reserved at most ahead of reading: the store's highest ROWID is only
// a hint (deleted rows leave gaps), and untouched room costs no memory.
constexpr qint64 kMaxReserve = qint64(1) << 22;
// Bytes of a typical guid ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", kept as
// its 16 bytes).
constexpr qint64 kGuidBytes = kUuidBytes;

} // namespace

void MessageSourceRows::reserve(qint64 rows)
{
    // The cap of 4,194,304 rows holds the guid reservation to 64 MiB; a negative hint becomes 0.
    rows = qBound<qint64>(0, rows, kMaxReserve);
    m_rows.reserve(size_t(rows));
    m_guids.reserve(rows * kGuidBytes);
}

quint32 MessageSourceRows::append(const Columns &row)
{
    const quint32 number = quint32(m_rows.size());
    const quint32 guidStart = m_rows.empty() ? 0 : m_rows.back().guidEnd;
    // The casts may cut values here, which does no harm since such a row also goes into m_wide,
    // whose values toMap() takes instead. guidEnd starts at guidStart, so a wide row takes no room
    // in m_guids and the next row still starts in the right place.
    Row entry {
        row.date, row.dateRead, guidStart, qint32(row.handleId), qint32(row.itemType), qint16(row.error), 0};
    // The sum is made in 64 bits so it cannot wrap. It counts the guid's text length, 36 rather
    // than 16 for a UUID, so it errs towards the wide table.
    const bool narrow = fits<qint32>(row.handleId) && fits<qint16>(row.error) && isBit(row.isSent)
        && isBit(row.isDelivered) && isBit(row.isAudioMessage)
        && qint64(guidStart) + row.guid.size() <= std::numeric_limits<quint32>::max();
    // In a narrow row a null guid and an empty one both take no bytes; this flag alone tells them
    // apart.
    if (row.guid.isNull())
        entry.flags |= NullGuid;
    if (narrow) {
        entry.flags |= (row.isSent ? Sent : 0) | (row.isDelivered ? Delivered : 0)
            | (row.isAudioMessage ? AudioMessage : 0);
        char packed[kUuidBytes];
        bool lowerCase = false;
        if (packUuid(row.guid, packed, &lowerCase)) {
            entry.flags |= PackedGuid | (lowerCase ? LowerCaseGuid : 0);
            m_guids.append(packed, kUuidBytes);
        } else {
            m_guids.append(row.guid);
        }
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
    QByteArray unpacked;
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
        if (row.flags & PackedGuid) {
            // unpacked is declared outside this block because guid is just a view of it and is
            // read at the end.
            unpacked = unpackUuid(guid, row.flags & LowerCaseGuid);
            guid = unpacked;
        }
    }
    // Wide rows are read above without a look at this flag, so it is applied here for both kinds.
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
