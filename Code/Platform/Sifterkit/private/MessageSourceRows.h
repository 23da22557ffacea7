#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <vector>

class IOSBaseSingleItem;

// The source rows of one store's text messages, the columns a restore writes
// back beside those the message records hold themselves (id, text, direction,
// service, own address). A scan makes one table per sms.db; each message
// record holds a counted reference to it and its row number, so the table
// lives as long as any of its records, and rawData() is made from it when
// read. Rows are dense: one 32-byte entry per row, the guids in one UTF-8
// buffer, the handle text through the handle id. The reader fills the table
// on its worker before it hands the records over; nothing writes it after,
// so the GUI thread reads it without a lock.
class MessageSourceRows : public QSharedData
{
public:
    // One row as read from the message table.
    struct Columns
    {
        qint64 handleId = 0;
        qint64 date = 0;
        qint64 dateRead = 0;
        qint64 isSent = 0;
        qint64 isDelivered = 0;
        qint64 error = 0;
        qint64 isAudioMessage = 0;
        int itemType = 0;
        QByteArrayView guid; // UTF-8, null when the row has none
    };

    // The texts of the handle table by ROWID, shared by every row.
    void setHandles(QHash<qint64, QString> handles) { m_handles = std::move(handles); }
    // Room for the rows a store is expected to have (a hint, never a limit).
    void reserve(qint64 rows);
    // Adds a row and answers its number.
    quint32 append(const Columns &row);

    // The source row by column name, the record's own columns read through
    // its getters.
    QVariantMap toMap(quint32 row, const IOSBaseSingleItem &record) const;

private:
    enum Flag : quint8 {
        Sent = 1,
        Delivered = 2,
        AudioMessage = 4,
        NullGuid = 8,
        // The guid is a UUID in its usual text form, kept as its 16 bytes;
        // its hex digits were all upper case, or (with LowerCaseGuid) all
        // lower case.
        PackedGuid = 16,
        LowerCaseGuid = 32,
    };
    struct Row
    {
        qint64 date;
        qint64 dateRead;
        quint32 guidEnd; // its guid ends here in m_guids; it starts where the row before ends
        qint32 handleId;
        qint32 itemType;
        qint16 error;
        quint8 flags;
    };
    static_assert(sizeof(Row) == 32);
    // A row whose handle id, flags, error or guid do not fit the entry
    // (values out of their usual ranges): kept whole, by row number.
    struct WideRow
    {
        qint64 handleId;
        qint64 isSent;
        qint64 isDelivered;
        qint64 error;
        qint64 isAudioMessage;
        QByteArray guid;
    };

    std::vector<Row> m_rows;
    QByteArray m_guids;
    QHash<quint32, WideRow> m_wide;
    QHash<qint64, QString> m_handles;
};
