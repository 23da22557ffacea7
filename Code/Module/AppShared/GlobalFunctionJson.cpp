/*
 * Turns JSON text into QVariant trees and back; input that cannot be converted is logged and
 * answered with an invalid QVariant or an empty string.
 */
#include "GlobalFunction.h"

#include "QKBaseLib/VXLog.h"

#include <QJsonDocument>

// JSON text <-> QVariant trees.

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}
} // namespace

QVariant GlobalFunction::decodeJosnString(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logLine(QStringLiteral("json解析失败：%1").arg(error.errorString()));
        return QVariant();
    }
    return doc.toVariant();
}

QString GlobalFunction::encodeToJosnString(const QVariant &object)
{
    QString text;
    const int type = object.metaType().id();
    // A JSON document's top level is an object or an array, so a bare number or string is refused.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList
        || type == QMetaType::QStringList) {
        text = QString::fromUtf8(QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented));
    } else {
        logLine(
            QStringLiteral("Got an error: %1").arg(QStringLiteral("Invalid top-level type in JSON write")));
    }
    text = text.trimmed();
    // Only line breaks go, the indentation stays: a map with a = 1 becomes {    "a": 1}.
    text.remove(QLatin1Char('\n'));
    return text;
}
