#pragma once

#include "Vaultopen/IDecryptCallback.h"
#include "Vaultopen/VaultDecrypt.h"

#include <QFile>
#include <QSemaphore>
#include <QString>

#include <atomic>

// Waits for the end of a decryption run (StartDecrypt) and keeps its outcome.
// Header only: a test that uses it links KvVaultopen.
class DecryptRecorder : public IDecryptCallback
{
public:
    void OnBegin(void *) override { }
    void OnProgress(void *, uint64_t, uint64_t) override { }
    void OnError(void *, const char *) override { }
    void OnEnd(void *, bool ok) override
    {
        m_ok = ok;
        m_done.release();
    }
    virtual ~DecryptRecorder() = default;
    bool wait() { return m_done.tryAcquire(1, 60000); }
    bool ok() const { return m_ok.load(); }

    // Decrypts backup into out with password; true when it worked.
    static bool decrypt(const QString &backup, const QString &out, const QByteArray &password)
    {
        DecryptRecorder recorder;
        StartDecrypt(QFile::encodeName(backup).constData(), QFile::encodeName(out).constData(),
            password.constData(), &recorder);
        return recorder.wait() && recorder.ok();
    }

private:
    QSemaphore m_done;
    std::atomic<bool> m_ok {false};
};
