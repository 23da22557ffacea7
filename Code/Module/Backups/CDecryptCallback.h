#pragma once

#include "Vaultopen/IDecryptCallback.h"

#include <QtGlobal>

class iTunesBackUpDecrypt;

// The library's callback for one run: passes each report to the wrapper
// with the run's number and frees itself after the end report.
class CDecryptCallback final : public IDecryptCallback
{
public:
    CDecryptCallback(iTunesBackUpDecrypt *wrapper, quint64 run)
        : m_wrapper(wrapper)
        , m_run(run)
    { }
    ~CDecryptCallback() = default;

    quint64 run() const { return m_run; }

    void OnBegin(void *context) override;
    void OnEnd(void *context, bool ok) override;
    void OnProgress(void *context, uint64_t done, uint64_t total) override;
    void OnError(void *context, const char *message) override;

private:
    iTunesBackUpDecrypt *m_wrapper;
    quint64 m_run;
};
