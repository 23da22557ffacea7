#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>

#include <memory>

// One running instance per user: the first start holds a lock file in the
// given folder and listens for later starts; a later start asks the running
// one to come forward and ends. The instances share the temporary root and
// the parser's working folder, which each removes at quit, so a second
// instance must never run beside the first. A lock left by a process that
// died is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the one instance. False: another runs and was
    // asked to come forward (this process should end).
    bool claim();
    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    // A later start asked this instance to come forward.
    void activationRequested();

private:
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QPointer<QLocalServer> m_server;
};
