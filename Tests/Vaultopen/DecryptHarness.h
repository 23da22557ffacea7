#pragma once

#include "VaultFixture.h"

#include "Vaultopen/IDecryptCallback.h"
#include "Vaultopen/VaultEncryptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// What the decryption tests share: a recorder of a run's reports and small
// encrypted backups to run on.
namespace DecryptHarness {

inline const QByteArray kPassword = QByteArrayLiteral("correct horse");

VaultEncryptor::Options fastOptions(bool doubleProtection = true);
// Files of several kinds and sizes, one spanning several read chunks.
QList<VaultFixture::File> sampleFiles();

// Records every report of one run.
class Recorder final : public IDecryptCallback
{
public:
    struct Event
    {
        char kind; // b, p, e, E
        quint64 done = 0;
        quint64 total = 0;
        QString text;
        void *context = nullptr;
    };

    void OnBegin(void *context) override { add({'b', 0, 0, {}, context}); }
    void OnEnd(void *context, bool ok) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append({'E', ok ? 1u : 0u, 0, {}, context});
        ++m_ends;
        m_ok = ok;
        m_cv.notify_all();
    }
    void OnProgress(void *context, uint64_t done, uint64_t total) override
    {
        add({'p', done, total, {}, context});
        if (onProgress)
            onProgress(context);
    }
    void OnError(void *context, const char *message) override
    {
        add({'e', 0, 0, QString::fromUtf8(message), context});
    }

    bool waitEnd(int ms = 20000)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ends > 0; });
    }
    QList<Event> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int ends()
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }
    bool ok()
    {
        std::lock_guard lock(m_mutex);
        return m_ok;
    }
    QString kinds()
    {
        QString s;
        for (const Event &e : events())
            if (s.isEmpty() || e.kind != 'p' || s.back() != u'p')
                s += QLatin1Char(e.kind);
        return s;
    }
    QString firstError()
    {
        for (const Event &e : events())
            if (e.kind == 'e')
                return e.text;
        return {};
    }

    std::function<void(void *)> onProgress;

private:
    void add(const Event &e)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(e);
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    QList<Event> m_events;
    int m_ends = 0;
    bool m_ok = false;
};

void *start(const QString &src, const QString &dst, const QByteArray &password, Recorder *recorder);
// Sets the recorded size of a file in an encrypted backup's Manifest.db.
bool setRecordedSize(const QString &src, const char *relativePath, qint64 size);

// An encrypted backup in a fresh temporary folder: plain is its source, src
// the encrypted form, dst a destination not made yet.
struct Encrypted
{
    QTemporaryDir tmp;
    QString plain = tmp.filePath(QStringLiteral("plain"));
    QString src = tmp.filePath(QStringLiteral("encrypted"));
    QString dst = tmp.filePath(QStringLiteral("dst"));
    QList<VaultFixture::File> files;

    bool make(const QList<VaultFixture::File> &list = sampleFiles(), const QByteArray &password = kPassword)
    {
        files = list;
        QString error;
        return VaultFixture::writeBackup(plain, files, &error)
            && VaultEncryptor::encryptBackup(plain, src, password, fastOptions(), &error);
    }
};

} // namespace DecryptHarness
