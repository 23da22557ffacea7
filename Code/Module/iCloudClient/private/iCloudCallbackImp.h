/*
 * Two adapters that let the library report to the manager without the manager implementing the
 * library's callback interfaces. One serves queries and similar operations, the other downloads;
 * both hold nothing but a pointer to the manager.
 */
#pragma once

#include "Skyvault/iCloudMgr.h"

class iCloudLoginManager;

// Forwards the library's answers of one call to the manager.
class iCloudCallbackImp final : public iCloudCallback
{
public:
    explicit iCloudCallbackImp(iCloudLoginManager *manager)
        : _delegate(manager)
    { }
    void OnStart(iCLOUD_MANAGER_OPERATION operation) override;
    void OnEnd(iCLOUD_MANAGER_OPERATION operation, int result) override;
    void OnError(iCLOUD_MANAGER_OPERATION operation, int code, const char *text) override;
    void OnReceived(iCLOUD_MANAGER_OPERATION operation, const char *data, quint32 length) override;
    int OnCancelled() override;

private:
    // Not owned: the manager has to outlive this object, which runQuery ensures by creating it on
    // its own stack.
    iCloudLoginManager *_delegate;
};

// Forwards the reports of one download to the manager.
class iCloudDownloadImp final : public iCloudDownloadCallback
{
public:
    explicit iCloudDownloadImp(iCloudLoginManager *manager)
        : _delegate(manager)
    { }
    void OnStart() override;
    void OnEnd(int result) override;
    void OnError(int code, const char *text) override;
    void OnProgress(qint64 bytes) override;
    int OnCancelled() override;

private:
    iCloudLoginManager *_delegate;
};
