/*
 * Turns raw stored values (timestamps, byte counts, archived or compressed blobs, paths,
 * protocol-buffer bytes) into Qt values and display text, and fills attachment and session records
 * from them. Timestamps first become UTC QDateTime values; the display functions then shift them
 * to local time through offsets cached per thread. A shared generation counter, raised by
 * resetLocalTimeCache, tells every thread to drop those caches at its next lookup. Input that
 * cannot be decoded is answered with an empty value, an invalid date or false. The 1 to 4 numbers
 * from mediaKind are the kinds that setFileKind understands, and chat messages need to be in date
 * order before fillSession sees them.
 */
#include "ParseUtil.h"

#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSBaseSingleItem.h"
#include "IOSChatAttachmentItem.h"

#include <zlib.h>

#include <QFileInfo>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace ParseUtil {

namespace {
// 31 years holding 8 leap days: 11323 days * 86400 = 978307200.
constexpr qint64 kSeconds1970To2001 = 978307200;
}

QDateTime dateFrom2001(double seconds)
{
    // llround has no defined result for NaN or infinity, so those become an invalid date first.
    if (!std::isfinite(seconds))
        return QDateTime();
    // The sum is scaled before rounding, so fractions survive to the millisecond: 0.5 gives
    // 978307200500 ms, half a second into 2001.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((seconds + double(kSeconds1970To2001)) * 1000.0)), Qt::UTC);
}

// The unit is judged from the size of the value alone. 700000000 is taken as seconds, while
// 700000000000000000 is divided by 1e9 first; both give 2023-03-08 20:26:40 UTC.
QDateTime messageDate(qint64 value)
{
    // Zero counts as "no date"; without this test it would show as midnight on 2001-01-01.
    if (value == 0)
        return QDateTime();
    // Nanoseconds once the value is beyond any plausible count of seconds.
    if (value > 100000000000LL || value < -100000000000LL)
        return dateFrom2001(double(value) / 1e9);
    return dateFrom2001(double(value));
}

QDateTime dateFromUnix(double seconds)
{
    if (!std::isfinite(seconds))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 days, int *year, int *month, int *day)
{
    // Moves day zero to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths need no leap-year case. Traced for day 0: 719468 gives era 4, doe 135080, yoe 369,
    // doy 306 and mp 10, which is 1970-01-01.
    days += 719468;
    // An era is 400 years, 146097 days. The subtraction makes the division round down for negative
    // days, which keeps doe within 0 to 146096.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year of the era from
    // 0 to 399.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0; January and February are 10 and 11, hence the extra year
    // added for them below.
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// The local zone's offset for the hour a UTC time falls in; asking the zone
// once per hour keeps formatting many dates cheap.
thread_local QHash<qint64, int> t_offsets;
thread_local int t_offsetsGeneration = 0;
// Raised at each scan: every thread's offsets are asked again after it.
std::atomic<int> g_zoneGeneration {0};

// Day texts by local day number (days since 1970-01-01 in local time), filled by displayDay.
thread_local QHash<qint64, QString> t_days;

// Clears this thread's caches when a scan has reset the zone since.
void checkZoneGeneration()
{
    // Tests for a difference, not an order, so several resets since the last lookup cost one
    // clearing. The maps are thread_local and no other thread can clear them, so each thread does
    // it here.
    if (const int generation = g_zoneGeneration.load(std::memory_order_relaxed);
        generation != t_offsetsGeneration) {
        t_offsets.clear();
        t_days.clear();
        t_offsetsGeneration = generation;
    }
}

// Returns seconds to add to UTC to get local time. The answer is worked out for the start of the
// UTC hour and reused for every second in it.
int localOffset(qint64 utcSeconds)
{
    checkZoneGeneration();
    QHash<qint64, int> &offsets = t_offsets;
    // Rounds down before 1970 too: -1 belongs to hour -1, whereas plain division would put it in
    // hour 0 with the seconds after the epoch.
    const qint64 hour = utcSeconds >= 0 ? utcSeconds / 3600 : (utcSeconds - 3599) / 3600;
    auto it = offsets.constFind(hour);
    if (it != offsets.constEnd())
        return *it;
    // Bounds the cache at about 100000 distinct hours, some 11 years' worth. Emptying it only
    // costs new lookups.
    if (offsets.size() > 100000)
        offsets.clear();
    // localtime_r reads the zone set up by the last tzset() (at each scan)
    // rather than checking the zone files again on every call.
    const time_t at = time_t(hour * 3600);
    struct tm local;
    // localtime_r returns null when it cannot represent the time; Qt's own conversion then
    // supplies the offset.
    const int offset = ::localtime_r(&at, &local)
        ? int(local.tm_gmtoff)
        : QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC).toLocalTime().offsetFromUtc();
    offsets.insert(hour, offset);
    return offset;
}

} // namespace

// tzset comes first because localOffset relies on it for localtime_r. Raising the counter then
// invalidates offsets worked out under the earlier zone.
void resetLocalTimeCache()
{
    ::tzset();
    g_zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

void showSendDateOnRead(IOSBaseSingleItem &message)
{
    message.showSendDateOnRead();
}

QString displayDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const qint64 utc = date.toSecsSinceEpoch();
    const qint64 local = utc + localOffset(utc);
    // Rounds down so that secondOfDay is never negative: local -1 gives day -1 and second 86399,
    // that is 1969-12-31 23:59:59.
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const qint64 secondOfDay = local - days * 86400;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    // The fixed layout has room for four year digits; other years go through Qt's slower
    // formatter.
    if (year < 0 || year > 9999)
        return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Exactly the length of "yyyy-MM-dd HH:mm:ss". There is no terminator, so the QString is built
    // with an explicit length.
    char16_t text[19];
    auto put = [&text](int at, int value, int digits) {
        // Fills from the right, which pads with zeros: put(5, 7, 2) writes "07" at positions 5 and
        // 6.
        for (int i = digits - 1; i >= 0; --i) {
            text[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u' ';
    put(11, int(secondOfDay / 3600), 2);
    text[13] = u':';
    put(14, int(secondOfDay / 60 % 60), 2);
    text[16] = u':';
    put(17, int(secondOfDay % 60), 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QString displayDay(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const qint64 utc = date.toSecsSinceEpoch();
    // This call must come before t_days is read: it is what clears the day texts after a reset.
    const qint64 local = utc + localOffset(utc);
    const qint64 day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    auto it = t_days.constFind(day);
    if (it == t_days.constEnd()) {
        if (t_days.size() > 100000)
            t_days.clear();
        // The first date seen on a day makes the text; later dates of that day get the same
        // QString and skip the formatting.
        it = t_days.insert(day, displayDate(date).left(10));
    }
    return *it;
}

QString displaySize(qint64 bytes)
{
    if (bytes < 0)
        bytes = 0;
    // This early return also guarantees that the loop below runs at least once, so unit is never
    // -1 when it indexes units.
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Steps are decimal, 1000 and not 1024, and stop at TB. 1536000 becomes 1536, then 1.536 with
    // unit 1, shown as "1.5 MB"; from 10 up the decimal is dropped, as in "25 MB".
    while (value >= 1000.0 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10 ? 1 : 0).arg(QLatin1String(units[unit]));
}

QString displayDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Rounding the total before splitting it lets the carry reach the minutes: 59.6 becomes 60 and
    // shows as "01:00", not "00:60". 3725.4 shows as "1:02:05".
    const qint64 total = qint64(std::llround(seconds));
    const qint64 h = total / 3600;
    const int m = int((total / 60) % 60), s = int(total % 60);
    // Written digit by digit: a call list formats one per row.
    char16_t text[32];
    int n = 0;
    if (h > 0) {
        // Hours come out lowest digit first, so they are collected here and copied in reverse. A
        // qint64 of seconds holds at most 16 digits of hours, which with ":mm:ss" fits the 32
        // characters of text.
        char digits[24];
        int k = 0;
        for (qint64 v = h; v > 0; v /= 10)
            digits[k++] = char('0' + v % 10);
        while (k > 0)
            text[n++] = char16_t(digits[--k]);
        text[n++] = u':';
    }
    text[n++] = char16_t(u'0' + m / 10);
    text[n++] = char16_t(u'0' + m % 10);
    text[n++] = u':';
    text[n++] = char16_t(u'0' + s / 10);
    text[n++] = char16_t(u'0' + s % 10);
    return QString(reinterpret_cast<const QChar *>(text), n);
}

QString attributedBodyText(const QByteArray &data)
{
    // typedstream: ... "NSString" <class info> '+' <length> <UTF-8 bytes>.
    const qsizetype marker = data.indexOf("NSString");
    if (marker < 0)
        return QString();
    qsizetype pos = marker + 8;
    // The '+' must come within 16 bytes of the class name; this keeps a '+' far off in unrelated
    // data from being taken for the string's start.
    const qsizetype limit = qMin(data.size(), pos + 16);
    while (pos < limit && data.at(pos) != '+')
        ++pos;
    if (pos >= limit)
        return QString();
    ++pos;
    if (pos >= data.size())
        return QString();
    // A short text has its length in this one byte. 0x81 and 0x82 instead announce a little-endian
    // length in the next 2 or 4 bytes: 81 2C 01 means 300.
    quint64 length = quint8(data.at(pos++));
    auto readLittle = [&](int bytes) -> bool {
        if (pos + bytes > data.size())
            return false;
        length = 0;
        for (int i = bytes - 1; i >= 0; --i)
            length = (length << 8) | quint8(data.at(pos + i));
        pos += bytes;
        return true;
    };
    if (length == 0x81) {
        if (!readLittle(2))
            return QString();
    } else if (length == 0x82) {
        if (!readLittle(4))
            return QString();
    }
    // Compared with the bytes left rather than added to pos, so a huge stored length cannot
    // overflow the sum.
    if (length > quint64(data.size() - pos))
        return QString();
    return QString::fromUtf8(data.constData() + pos, qsizetype(length));
}

QByteArray inflate(const QByteArray &data)
{
    if (data.isEmpty())
        return QByteArray();
    z_stream stream {};
    // 15 + 32: accept both gzip and zlib headers.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    char buffer[16384];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        // The :: picks zlib's function; the unqualified name would find the one being defined
        // here.
        rc = ::inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // A note body is small; refuse absurd expansions.
        if (out.size() > 64 * 1024 * 1024)
            break;
    } while (rc != Z_STREAM_END && stream.avail_in > 0);
    // The loop leaves by break and not by return so that zlib's state is freed on every path.
    inflateEnd(&stream);
    // Output counts only when the stream reached its end. Truncated or corrupt data, or a stream
    // given up at the size limit, yields an empty result and not a partial one.
    return rc == Z_STREAM_END ? out : QByteArray();
}

QString readableText(const QString &value)
{
    const QString text = value.trimmed();
    // Padded base64 comes in groups of four characters; the minimum of 8 leaves very short names
    // alone.
    bool base64Alphabet = text.size() >= 8 && text.size() % 4 == 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0xFFFD || (c.category() == QChar::Other_Control && u != '\t' && u != '\n'))
            return QString();
        if (!(c.isLetterOrNumber() && u < 0x80) && u != '+' && u != '/' && u != '=')
            base64Alphabet = false;
    }
    // The alphabet alone is not enough: "Jonathan" has 8 fitting letters, but without '=', '/' or
    // '+' it is kept as a name.
    if (base64Alphabet
        && (text.endsWith(QLatin1Char('=')) || text.contains(QLatin1Char('/'))
            || text.contains(QLatin1Char('+')))) {
        // Names do not end in '=' or hold '/' and '+' between letters; base64
        // of binary data (a protocol-buffer field) does.
        const QByteArray decoded
            = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Empty also covers text that failed to decode. "CAESBA==" decodes to 08 01 12 04, whose
        // control bytes mark it as binary, so it is dropped.
        bool binary = decoded.isEmpty();
        for (const char b : decoded) {
            if (uchar(b) < 0x20 && b != '\t' && b != '\n' && b != '\r')
                binary = true;
        }
        if (binary)
            return QString();
    }
    return text;
}

QString lowerAscii(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Any non-ASCII character goes to toLower, even one already in lower case, since this test
        // cannot tell.
        if (u >= 0x80 || (u >= 'A' && u <= 'Z'))
            return text.toLower();
    }
    return text;
}

bool isSafeRelativePath(QStringView path)
{
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // Cheap for the usual path: only one holding a dot element is split.
    if (!path.contains(QLatin1Char('.')))
        return true;
    // Elements are compared whole: "a/../b" is refused, while "IMG.JPG", ".hidden" and "a..b"
    // pass.
    for (QStringView element : path.tokenize(QLatin1Char('/'))) {
        if (element == QLatin1String(".") || element == QLatin1String(".."))
            return false;
    }
    return true;
}

QString safeFileName(const QString &name, const QString &fallback)
{
    QString result = name;
    result.replace(QLatin1Char('/'), QLatin1Char('_'));
    result.replace(QLatin1Char('\\'), QLatin1Char('_'));
    result.remove(QChar(0));
    // Tested after the replacements, since removing NULs can leave the name empty or just dots.
    // "../a" has become ".._a" by now and is kept. The fallback is returned as given.
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return fallback;
    return result;
}

QString mimeTypeForExtension(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("heic"))
        return QStringLiteral("image/heic");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("mov"))
        return QStringLiteral("video/quicktime");
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4v"))
        return QStringLiteral("video/mp4");
    if (ext == QLatin1String("m4a") || ext == QLatin1String("amr") || ext == QLatin1String("caf")
        || ext == QLatin1String("mp3") || ext == QLatin1String("aac") || ext == QLatin1String("wav"))
        return QStringLiteral("audio/") + ext;
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (ext == QLatin1String("vcf"))
        return QStringLiteral("text/vcard");
    // Empty means unknown, which mediaKind turns into 4.
    return QString();
}

std::shared_ptr<IOSAttachmentItem> attachmentNamed(const QString &safeName)
{
    auto file = std::make_shared<IOSAttachmentItem>();
    const QString extension = QFileInfo(safeName).suffix();
    // With no MIME type given, the kind rests on the extension alone.
    const int kind = mediaKind(QString(), extension);
    file->setName(safeName);
    file->setExtension(extension);
    file->setType(kind);
    file->setMediaType(kind);
    file->setMimeType(mimeTypeForExtension(extension));
    return file;
}

int mediaKind(const QString &mimeType, const QString &extension)
{
    QString mime = mimeType.toLower();
    // The extension is consulted only when there is no MIME type; a type such as
    // "application/octet-stream" gives 4 whatever the extension says.
    if (mime.isEmpty())
        mime = mimeTypeForExtension(extension);
    if (mime.startsWith(QLatin1String("image/")))
        return 1;
    if (mime.startsWith(QLatin1String("video/")))
        return 2;
    if (mime.startsWith(QLatin1String("audio/")))
        return 3;
    return 4;
}

// Each byte carries 7 bits, lowest group first, and its high bit says that more follow: AC 02 is
// 44 + (2 << 7) = 300. On failure *value is left untouched, but m_pos has moved past the bytes
// read.
bool ProtoReader::readVarint(quint64 *value)
{
    quint64 result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (m_pos >= m_data.size())
            return false;
        const quint8 byte = quint8(m_data.at(m_pos++));
        result |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    // Ten bytes cover 64 bits; a tenth that still asks for more is malformed.
    return false;
}

bool ProtoReader::next()
{
    if (m_pos >= m_data.size())
        return false;
    quint64 key = 0;
    if (!readVarint(&key))
        return false;
    // The key packs the field number above three bits of wire type: 0x12 is field 2, wire type 2.
    m_field = int(key >> 3);
    m_wire = int(key & 7);
    // Cleared so that a field without a value of that sort does not show the previous field's.
    m_bytes.clear();
    m_varint = 0;
    switch (m_wire) {
    case 0:
        return readVarint(&m_varint);
    // Fixed 8-byte values, like the 4-byte ones of type 5, are stepped over without being kept;
    // callers see only the field number and wire type.
    case 1:
        if (m_pos + 8 > m_data.size())
            return false;
        m_pos += 8;
        return true;
    case 2: {
        quint64 length = 0;
        if (!readVarint(&length) || length > quint64(m_data.size() - m_pos))
            return false;
        // The slice can be given to another ProtoReader when the field is a nested message.
        m_bytes = m_data.mid(m_pos, qsizetype(length));
        m_pos += qsizetype(length);
        return true;
    }
    case 5:
        if (m_pos + 4 > m_data.size())
            return false;
        m_pos += 4;
        return true;
    // Groups (3 and 4) and undefined types have no length to skip by, so reading ends here.
    default:
        return false;
    }
}

void sortBySendDate(IOSItemList &messages)
{
    // The casts are unchecked: every item in the list must be an IOSBaseSingleItem.
    const auto byDate = [](const IOSBaseItemPtr &a, const IOSBaseItemPtr &b) {
        return static_cast<const IOSBaseSingleItem &>(*a).sendDate()
            < static_cast<const IOSBaseSingleItem &>(*b).sendDate();
    };
    // Rows usually come in date order already.
    if (!std::is_sorted(messages.cbegin(), messages.cend(), byDate))
        std::stable_sort(messages.begin(), messages.end(), byDate);
}

void fillSession(IOSBaseSessionItem &session, const IOSItemList &messages)
{
    // Takes the last message as the most recent, so the list must already be in date order, as
    // sortBySendDate leaves it. With no messages the session's recent date and text stay as they
    // were.
    if (!messages.isEmpty()) {
        const auto &last = static_cast<const IOSBaseSingleItem &>(*messages.constLast());
        session.setRecentDate(last.sendDate());
        session.setRecentMessage(last.previewText());
    }
    session.setContents(messages);
}

std::shared_ptr<IOSAttachmentItem> fileRecord(
    const IOSChatAttachmentItem &attachment, int kind, const QDateTime &date, qint64 deleted)
{
    // Size and paths are copied from the attachment as it stands, so they must be set on it before
    // this call.
    auto file = std::make_shared<IOSAttachmentItem>();
    file->setType(kind);
    file->setMediaType(kind);
    file->setName(attachment.name());
    file->setExtension(attachment.extension());
    file->setMimeType(attachment.mimeType());
    file->setSize(attachment.size());
    file->setStrSize(attachment.strSize());
    file->setLocalPath(attachment.localPath());
    file->setThumbPath(attachment.thumbPath());
    file->setDevicePath(attachment.devicePath());
    file->setDate(date);
    file->setIsDeleted(deleted);
    return file;
}

void setFileKind(
    IOSChatAttachmentItem &attachment, int kind, const std::shared_ptr<IOSChatDurationInfo> &duration)
{
    attachment.setType(kind == 1 ? ChatAttachmentKindPicture
            : kind == 2          ? ChatAttachmentKindVideo
            : kind == 3          ? ChatAttachmentKindVoice
                                 : ChatAttachmentKindFile2);
    // For pictures and other files duration is ignored.
    if (kind == 2)
        attachment.setVideo(duration);
    else if (kind == 3)
        attachment.setVoice(duration);
}

} // namespace ParseUtil
