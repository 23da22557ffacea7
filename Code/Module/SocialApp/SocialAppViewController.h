#pragma once

#include "Results/DataDisplayViewDelegate.h"
#include "AppShared/ModuleViewController.h"

// Back up and restore chat apps: a module that works with one device (see
// DeviceModuleViewController). As the owner of a results screen showing a
// chat-app backup it answers source 6 and takes Recover to Device itself.
class SocialAppViewController : public DeviceModuleViewController, public DataDisplayViewDelegate
{
    Q_OBJECT
public:
    explicit SocialAppViewController(QObject *parent = nullptr);

    // The module's pages: 1 the entrance, 5 the backup list, 6 the results screen.
    qint32 lastViewType() const { return m_lastViewType; }
    void setLastViewType(qint32 type) { m_lastViewType = type; }
    qint32 beforeRestoreViewType() const { return m_beforeRestoreViewType; }
    // The chat-app backup being viewed, which Recover to Device restores.
    QString entityWillRestore() const { return m_entityWillRestore; }
    void setEntityWillRestore(const QString &backupFolder) { m_entityWillRestore = backupFolder; }

    // DataDisplayViewDelegate
    void backToPreviousPage() override;
    void backToHomePage() override;
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceSocialApp; }
    void restoreSocialAppToDevice() override;

Q_SIGNALS:
    // The page to show (1 or 5).
    void showPage(qint32 viewType);
    // The module's restore road takes the backup from here.
    void startRestoreWithEntity(const QString &backupFolder);

protected:
    QWidget *loadView() override;

private:
    qint32 m_lastViewType = 1;
    qint32 m_beforeRestoreViewType = 0;
    QString m_entityWillRestore;
};
