#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The update server's answer, a small JSON object:
//   {"version": "1.2.0", "notes": "What changed", "url": "https://…/Kovamir-1.2.0.tar.xz",
//    "sha256": "<64 hex digits>", "size": 123456}
// "size" is optional; the rest is required. The answer comes from outside,
// so everything is checked before use.
struct VXTUpdateFeed
{
    static constexpr qsizetype kMaxFeedBytes = 64 * 1024;
    static constexpr qsizetype kMaxNotesChars = 20000;

    QString version;
    QString notes;
    QUrl url;
    QByteArray sha256; // 32 bytes
    qint64 size = -1; // -1: not given

    // False with a reason for the user when the answer is not a usable feed.
    static bool parse(const QByteArray &data, VXTUpdateFeed *feed, QString *error);
    // Dotted numbers only: "2", "2.1", "2.1.3", "2.1.3.4".
    static bool isVersion(const QString &text);
    // A safe file name for the package: the address's last part without
    // path separators, control characters or leading dots.
    QString fileName() const;
};
