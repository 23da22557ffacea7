#pragma once

#include "../IOSBaseItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class IOSAttachmentItem;
class IOSBaseSessionItem;
class IOSBaseSingleItem;
class IOSChatAttachmentItem;
class IOSChatDurationInfo;

// Small conversions shared by the readers.
namespace ParseUtil {

// Seconds since 2001-01-01 UTC (Core Data, AddressBook, Photos, Notes).
QDateTime dateFrom2001(double seconds);
// sms.db dates: seconds since 2001 before iOS 11, nanoseconds since then.
QDateTime messageDate(qint64 value);
QDateTime dateFromUnix(double seconds);
// Local "yyyy-MM-dd HH:mm:ss"; empty for an invalid date. The zone's offsets
// are cached per thread until resetLocalTimeCache() (called at each scan).
void resetLocalTimeCache();
QString displayDate(const QDateTime &date);
// Its first ten characters, the local day "yyyy-MM-dd": one shared text per day.
QString displayDay(const QDateTime &date);
// A message's strSendDate made from its sendDate when it is read, rather
// than a text per message made at scan time.
void showSendDateOnRead(IOSBaseSingleItem &message);
// "1.5 MB" and the like.
QString displaySize(qint64 bytes);
// "mm:ss" or "h:mm:ss".
QString displayDuration(double seconds);
// The NSString of a typedstream-archived NSAttributedString (sms.db's
// attributedBody); empty when there is none.
QString attributedBodyText(const QByteArray &data);
// gzip or zlib data inflated; empty when it is neither.
QByteArray inflate(const QByteArray &data);
// value when it reads as a name a person wrote; empty when it holds control
// characters, undecodable bytes, or is base64 text of binary data (as some
// stores keep in their name columns).
QString readableText(const QString &value);
// The text in lower case; an ASCII text already in lower case comes back
// shared, without the cost of the full case tables.
QString lowerAscii(const QString &text);
// Whether a path of the manifest stays inside its domain: relative, no "."
// or ".." element, no NUL (empty is the domain's own folder).
bool isSafeRelativePath(QStringView path);
// A file name taken from device data made safe to use as one path element.
QString safeFileName(const QString &name, const QString &fallback);
// Kind number of a file by its MIME type or extension: 1 picture, 2 video,
// 3 audio, 4 other file.
int mediaKind(const QString &mimeType, const QString &extension);
QString mimeTypeForExtension(const QString &extension);
// An attachment record named by a safe file name, typed by its extension
// (name, extension, kind, media kind and MIME type set).
std::shared_ptr<IOSAttachmentItem> attachmentNamed(const QString &safeName);

// Orders a chat's messages by send date, oldest first; messages with the same
// date keep their order.
void sortBySendDate(IOSItemList &messages);
// Hands a chat's messages to its session; the last one gives the session's
// recent date and text.
void fillSession(IOSBaseSessionItem &session, const IOSItemList &messages);
// Types a chat attachment by its media kind (1 picture, 2 video, 3 voice, else
// file); a video or voice keeps duration.
void setFileKind(
    IOSChatAttachmentItem &attachment, int kind, const std::shared_ptr<IOSChatDurationInfo> &duration);
// The file list's record of a chat attachment's file: its name, size, paths
// and type, with kind as the record's type and media type.
std::shared_ptr<IOSAttachmentItem> fileRecord(
    const IOSChatAttachmentItem &attachment, int kind, const QDateTime &date, qint64 deleted = 0);

// A protocol-buffer message read field by field.
class ProtoReader
{
public:
    explicit ProtoReader(const QByteArray &data)
        : m_data(data)
    { }
    // Next field; false at the end or on malformed data.
    bool next();
    int field() const { return m_field; }
    int wireType() const { return m_wire; }
    quint64 varint() const { return m_varint; }
    QByteArray bytes() const { return m_bytes; }

private:
    bool readVarint(quint64 *value);
    QByteArray m_data;
    qsizetype m_pos = 0;
    int m_field = 0;
    int m_wire = 0;
    quint64 m_varint = 0;
    QByteArray m_bytes;
};

} // namespace ParseUtil
