/*
 * Passes each library report straight to the manager on the calling thread, turning C strings and
 * raw bytes into Qt types on the way. Without a manager, reports are dropped and cancellation is
 * requested.
 */
#include "iCloudCallbackImp.h"

#include "iCloudLoginManager.h"

void iCloudCallbackImp::OnStart(iCLOUD_MANAGER_OPERATION operation)
{
    if (_delegate)
        _delegate->onStart(operation);
}

void iCloudCallbackImp::OnEnd(iCLOUD_MANAGER_OPERATION operation, int)
{
    if (_delegate)
        _delegate->onEnd(operation);
}

void iCloudCallbackImp::OnError(iCLOUD_MANAGER_OPERATION operation, int code, const char *text)
{
    if (_delegate)
        _delegate->onError(
            operation, QStringLiteral("ERROR:%1 desc:%2").arg(code).arg(QString::fromUtf8(text ? text : "")));
}

// QByteArray copies the bytes, so the manager never depends on the library's buffer; null data
// arrives as an empty answer, which onReceived ignores.
void iCloudCallbackImp::OnReceived(iCLOUD_MANAGER_OPERATION operation, const char *data, quint32 length)
{
    if (_delegate)
        _delegate->onReceived(operation, data ? QByteArray(data, qsizetype(length)) : QByteArray());
}

int iCloudCallbackImp::OnCancelled()
{
    // 1 asks the library to stop; the manager's answer follows its stop flag.
    return _delegate ? _delegate->OnCanceled() : 1;
}

void iCloudDownloadImp::OnStart()
{
    if (_delegate)
        _delegate->downloadStart();
}

void iCloudDownloadImp::OnEnd(int result)
{
    if (_delegate)
        _delegate->downloadEnd(result);
}

void iCloudDownloadImp::OnError(int code, const char *text)
{
    if (_delegate)
        _delegate->downloadError(code, text ? QString::fromUtf8(text) : QString());
}

void iCloudDownloadImp::OnProgress(qint64 bytes)
{
    if (_delegate)
        _delegate->downloadProgress(bytes);
}

int iCloudDownloadImp::OnCancelled()
{
    return _delegate ? _delegate->downloadCancelled() : 1;
}
