#pragma once

#include "Sifterkit/IOSDataParser.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>

// A parser that records how it was set up and started, and sends reports on
// a thread of its own when the test tells it to. Installed as the shared
// parser for the life of the object.
class FakeParser : public IOSDataParser
{
public:
    struct Call
    {
        QString operation;
        QString path;
        bool deviceBackup = false;
        IOSDataType types = 0;
        bool parseDeleted = false;
    };
    using Step = std::function<void(FakeParser *)>;

    FakeParser();
    ~FakeParser() override;

    // Steps run on the parser's thread at every start; the start returns only
    // after they ran.
    void setScriptOnStart(QList<Step> steps) { m_script = std::move(steps); }

    QList<Call> calls() const;
    QStringList operations() const;
    int stopCount() const;

    // Runs fn on the parser's thread and waits for it.
    void run(const Step &fn);
    // Report helpers, each on the parser's thread.
    void fetch(const IOSItemList &items, IOSDataType type);
    void progress(float value);
    void finish(quint64 code);

    void startParseFullBackupWithPath(const QString &path) override { started(QStringLiteral("full"), path); }
    void startParseWithBackupPath(const QString &path) override { started(QStringLiteral("itunes"), path); }
    void startParseAppWithBackupPath(const QString &path) override { started(QStringLiteral("app"), path); }
    void startParseCFSDataWithBackupPath(const QString &path) override
    {
        started(QStringLiteral("cfs"), path);
    }
    void startParsePhotoWithBackupPath(const QString &path) override
    {
        started(QStringLiteral("photo"), path);
    }
    void startParseVoiceMemoWithBackupPath(const QString &path) override
    {
        started(QStringLiteral("voicememo"), path);
    }
    void startParseDeviceBackup() override { started(QStringLiteral("device"), QString()); }
    void parseDeviceFile(const QString &deviceFileName, const QString &localPath) override
    {
        started(QStringLiteral("deviceFile"), deviceFileName + QLatin1Char('|') + localPath);
    }
    void parseDeviceFileFinished() override { started(QStringLiteral("deviceFileFinished"), QString()); }
    void stopParse() override;

private:
    void started(const QString &operation, const QString &path);

    QThread m_thread;
    QObject *m_context = nullptr;
    mutable QMutex m_lock;
    QList<Call> m_calls;
    int m_stops = 0;
    QList<Step> m_script;
};
