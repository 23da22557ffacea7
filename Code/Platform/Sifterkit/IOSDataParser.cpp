#include "IOSDataParser.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>

#include "StandardPaths.h"

namespace {
QMutex g_sharedMutex;
IOSDataParser *g_testParser = nullptr;
}

IOSDataParser *IOSDataParser::shared()
{
    QMutexLocker locker(&g_sharedMutex);
    if (g_testParser)
        return g_testParser;
    static IOSDataParser *real = new IOSDataParser;
    return real;
}

void IOSDataParser::setSharedForTesting(IOSDataParser *parser)
{
    QMutexLocker locker(&g_sharedMutex);
    g_testParser = parser;
}

QString IOSDataParser::dataParseTmpDataPath()
{
    const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    const QString path = StandardPaths::systemTemporary() + QStringLiteral("/Kovamir-parser-") + user;
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

IOSDataParser::IOSDataParser(QObject *parent)
    : QObject(parent)
{
}

IOSDataParser::~IOSDataParser() = default;

void IOSDataParser::startParseFullBackupWithPath(const QString &) {}
void IOSDataParser::startParseWithBackupPath(const QString &) {}
void IOSDataParser::startParseAppWithBackupPath(const QString &) {}
void IOSDataParser::startParseCFSDataWithBackupPath(const QString &) {}
void IOSDataParser::startParsePhotoWithBackupPath(const QString &) {}
void IOSDataParser::startParseVoiceMemoWithBackupPath(const QString &) {}
void IOSDataParser::startParseDeviceBackup() {}
void IOSDataParser::parseDeviceFile(const QString &, const QString &) {}
void IOSDataParser::parseDeviceFileFinished() {}
void IOSDataParser::stopParse() { m_stopped = true; }
