/*
 * Abstract callbacks through which the connect, backup, restore and backup-list pages reach their
 * owner without knowing its class. SocialAppViewController implements all four, and its single
 * currentSocialApp() and displayViewWithType() serve the three interfaces that declare them. Pages
 * are named by their SocialAppViewType number.
 */
#pragma once

#include "SocialAppItem.h"

#include "Backups/BackupFileEntity.h"

// What the module's pages ask of the module. Every page tests that its
// delegate is set before it calls it.

class SAConnectViewDelegate
{
public:
    virtual ~SAConnectViewDelegate() = default;
    virtual void deviceConnectViewManagerToSystemRepair() = 0;
    virtual void connectSuccess(bool success) = 0;
};

class SABackupViewDelegate
{
public:
    virtual ~SABackupViewDelegate() = default;
    virtual SocialAppItemPtr currentSocialApp() = 0;
    virtual void displayViewWithType(quint64 type) = 0;
    virtual void startParseWithEntity(const BackupFileEntityPtr &entity) = 0;
    // The module disables Home and Back here and enables them again in backupDidStart() or
    // backupDidFinish(), so one of those has to follow.
    virtual void backupStartPrepare() = 0;
    virtual void backupDidStart() = 0;
    virtual void backupDidFinish() = 0;
};

class SARestoreViewDelegate
{
public:
    virtual ~SARestoreViewDelegate() = default;
    virtual SocialAppItemPtr currentSocialApp() = 0;
    virtual void displayViewWithType(quint64 type) = 0;
    virtual void restoreDidStarted() = 0;
    virtual void restoreDidFinished() = 0;
};

class SABackupListViewDelegate
{
public:
    virtual ~SABackupListViewDelegate() = default;
    virtual SocialAppItemPtr currentSocialApp() = 0;
    virtual void displayViewWithType(quint64 type) = 0;
    virtual void startParseWithEntity(const BackupFileEntityPtr &entity) = 0;
    virtual void startRestoreWithEntity(const BackupFileEntityPtr &entity) = 0;
};
