/*
 * Fills a chat message from a dictionary and turns its time text into a short display form.
 * Message times and the current time are both handled as wall-clock values labelled UTC, so they
 * compare without time zone shifts. A replacement for the current time is shared by all messages
 * and guarded by a mutex.
 */
#include "RWMessage.h"

#include <QMutex>

namespace {

QMutex g_nowMutex;
QDateTime g_now;

const QString kPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The text's wall-clock time; it is shown as written, so it is read in UTC
// and never shifted by a time zone.
QDateTime readDate(const QString &text)
{
    // Only the first 19 characters count, so a trailing ".123" does not spoil the parse.
    QDateTime date = QDateTime::fromString(text.left(19), kPattern);
    if (date.isValid())
        date.setTimeSpec(Qt::UTC);
    return date;
}

QDateTime now()
{
    {
        QMutexLocker lock(&g_nowMutex);
        if (g_now.isValid())
            return g_now;
    }
    const QDateTime local = QDateTime::currentDateTime();
    // Local date and time are relabelled, not converted, to match what readDate() returns.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

} // namespace

void RWMessage::setWithDict(const QVariantMap &dict)
{
    strIcon = dict.value(QStringLiteral("strIcon")).toString();
    strName = dict.value(QStringLiteral("strName")).toString();
    strId = dict.value(QStringLiteral("strId")).toString();
    strTime = changeTheDateString(dict.value(QStringLiteral("strTime")).toString());
    from = dict.value(QStringLiteral("from")).toLongLong();
    // A missing "type" reads as 0, which is text. An unknown number leaves the type and content
    // fields as they were.
    switch (dict.value(QStringLiteral("type")).toLongLong()) {
    case 0:
        type = 0;
        strContent = dict.value(QStringLiteral("strContent")).toString();
        break;
    case 1:
        type = 1;
        picture = dict.value(QStringLiteral("picture")).value<QImage>();
        break;
    case 2:
        type = 2;
        voice = dict.value(QStringLiteral("voice")).toByteArray();
        strVoiceTime = dict.value(QStringLiteral("strVoiceTime")).toString();
        break;
    default:
        break;
    }
}

QString RWMessage::changeTheDateString(const QString &text)
{
    const QDateTime date = readDate(text);
    if (!date.isValid())
        return QString();
    const QDateTime today = now();
    QString day;
    // The year is compared first, so on the first day of a year the day before shows its full
    // date, not "Yesterday".
    if (date.date().year() != today.date().year()) {
        day = date.toString(QStringLiteral("yyyy-MM-dd"));
    } else if (qAbs(date.date().daysTo(today.date())) < 3) {
        const qint64 offset = today.date().daysTo(date.date());
        if (offset == -1)
            day = QStringLiteral("Yesterday");
        else if (offset == 0)
            day = QStringLiteral("Today");
        else if (offset == 1)
            day = QStringLiteral("Tomorrow");
        else
            day = date.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        day = date.toString(QStringLiteral("MM.dd"));
    }
    // 15:05 becomes "PM 03:05", 21:30 "Night 09:30" and 02:10 "Dawn 02:10".
    const int h = date.time().hour();
    QString period;
    int hour = h;
    if (h >= 5 && h <= 11) {
        period = QStringLiteral("AM");
    } else if (h >= 12 && h <= 18) {
        period = QStringLiteral("PM");
        hour = h - 12;
    } else if (h >= 19 && h <= 23) {
        period = QStringLiteral("Night");
        hour = h - 12;
    } else {
        period = QStringLiteral("Dawn");
    }
    return QStringLiteral("%1 %2 %3:%4")
        .arg(day, period, QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')),
            QStringLiteral("%1").arg(date.time().minute(), 2, 10, QLatin1Char('0')));
}

// Both texts must be in the raw format readDate() parses, not the display form kept in strTime. A
// text that cannot be read hides the label, and so does a gap of exactly 300 seconds.
void RWMessage::minuteOffSetStart(const QString &start, const QString &end)
{
    if (start.isNull()) {
        showDateLabel = true;
        return;
    }
    const QDateTime a = readDate(start);
    const QDateTime b = readDate(end);
    showDateLabel = a.isValid() && b.isValid() && qAbs(a.secsTo(b)) > 300;
}

void RWMessage::setNowForTesting(const QDateTime &value)
{
    QMutexLocker lock(&g_nowMutex);
    g_now = value;
}
