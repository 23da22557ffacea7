/*
 * Hands each report on to the wrapper, which must outlive the run; objects must come from new,
 * since OnEnd deletes them.
 */
#include "CDecryptCallback.h"

#include "iTunesBackUpDecrypt.h"

#include <QString>

void CDecryptCallback::OnBegin(void *)
{
    m_wrapper->runDidBegin(m_run);
}

void CDecryptCallback::OnEnd(void *, bool ok)
{
    m_wrapper->runDidEnd(m_run, ok);
    // The library does not touch the callback after this report.
    delete this;
}

void CDecryptCallback::OnProgress(void *, uint64_t done, uint64_t total)
{
    m_wrapper->runDidProgress(m_run, done, total);
}

void CDecryptCallback::OnError(void *, const char *message)
{
    // A null message becomes an empty one.
    m_wrapper->runDidError(m_run, QString::fromUtf8(message ? message : ""));
}
