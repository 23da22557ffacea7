/*
 * Turns the update server's JSON answer into a checked record and derives a local file name from
 * the package address. parse tests size, syntax and each field in turn and stops at the first
 * failure. Only after the last test does it fill the record, so a refused answer leaves the
 * caller's one as it was.
 */
#include "VXTUpdateFeed.h"

#include "Foundation/Localizable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

bool VXTUpdateFeed::isVersion(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    return pattern.match(text).hasMatch();
}

bool VXTUpdateFeed::parse(const QByteArray &data, VXTUpdateFeed *feed, QString *error)
{
    auto fail = [error](const QString &key, const QString &arg = QString()) {
        if (error)
            *error = arg.isNull() ? NSLocalizedString(key) : NSLocalizedString(key).arg(arg);
        return false;
    };
    if (data.size() > kMaxFeedBytes)
        return fail(QStringLiteral("UpdateErrorTooLong"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("UpdateErrorMalformed"));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString())
        return fail(QStringLiteral("UpdateErrorMalformed"));
    if (!isVersion(version.toString()))
        return fail(QStringLiteral("UpdateErrorNotVersion"), version.toString().left(40));
    const QUrl url(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return fail(QStringLiteral("UpdateErrorMalformed"));
    const QString hash = object.value(QStringLiteral("sha256")).toString();
    // The pattern must run before fromHex, which skips characters that are not hex digits; 64
    // digits give exactly 32 bytes.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(hash).hasMatch())
        return fail(QStringLiteral("UpdateErrorMalformed"));
    // An absent size is allowed and becomes -1. The upper bound keeps the later cast to qint64 in
    // range.
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined() && (!size.isDouble() || size.toDouble() < 0 || size.toDouble() > 1e13))
        return fail(QStringLiteral("UpdateErrorMalformed"));
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!notes.isUndefined() && !notes.isString())
        return fail(QStringLiteral("UpdateErrorMalformed"));
    if (feed) {
        feed->version = version.toString();
        feed->notes = notes.toString().left(kMaxNotesChars);
        feed->url = url;
        feed->sha256 = QByteArray::fromHex(hash.toLatin1());
        feed->size = size.isUndefined() ? -1 : qint64(size.toDouble());
    }
    return true;
}

QString VXTUpdateFeed::fileName() const
{
    QString name = url.fileName(QUrl::FullyDecoded);
    name.remove(QRegularExpression(QStringLiteral("[/\\\\\\x00-\\x1f\\x7f]")));
    // Dots go after the separators, since removing a separator can bring dots to the front:
    // "\..x.zip" becomes "..x.zip", then "x.zip".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed().left(200);
    // An address ending in "/" has no last part; for version 1.2.0 the name is then
    // "Update-1.2.0".
    if (name.isEmpty())
        name = QStringLiteral("Update-%1").arg(version);
    return name;
}
