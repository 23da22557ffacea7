#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariantMap>

// One message of the frame-based chat classes, filled from a dictionary.
// type: 0 text, 1 picture, 2 voice (the frame calculator also takes 4 as
// text and 3 as picture); from: 1 received (left), 0 sent (right); status: 0
// shows the status line.
class RWMessage
{
public:
    QString strIcon;
    QString strId;
    QString strTime;
    QString strName;
    QString strStatus;
    QString strContent;
    QString strPicture;
    QString strVoiceTime;
    QImage headImage;
    QImage picture;
    QByteArray voice;
    qint64 type = 0;
    qint64 from = 0;
    qint64 status = 0;
    bool showDateLabel = false;
    bool isDelete = false;

    // Keys "strIcon", "strName", "strId", "strTime", "from", "type", and by
    // type "strContent" (0), "picture" (1), "voice" and "strVoiceTime" (2).
    void setWithDict(const QVariantMap &dict);
    // "yyyy-MM-dd HH:mm:ss" (the first 19 characters) as the display time:
    // day, period of the day, hour and minute ("Today PM 03:05").
    static QString changeTheDateString(const QString &text);
    // showDateLabel: YES without a start, or when the two times lie more
    // than 300 seconds apart.
    void minuteOffSetStart(const QString &start, const QString &end);

    // Tests: the time taken as now (invalid: the clock).
    static void setNowForTesting(const QDateTime &now);
};
