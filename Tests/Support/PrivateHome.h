#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Points every folder of the user (HOME, the XDG data and settings folders,
// with the Trash, and TMPDIR) into root, so a test or tool never reads or
// changes the user's own. Call before the application object exists.
inline void usePrivateHome(const QString &root)
{
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    QDir().mkpath(root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/tmp"));
}
