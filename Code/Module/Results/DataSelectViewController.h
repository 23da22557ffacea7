#pragma once

#include "KPMBaseDataSelectViewController.h"
#include "KPMBaseDataSelectViewDelegate.h"

#include "DataManager/BackupCategory.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>

// The data-type choice screen shown before a device scan: four panels of
// image check-box tiles (photos and videos, messages and recents, notes and
// others, third-party apps) under a heading that names the device. Its
// result, backupCategory, is 0 when nothing is chosen, 1 when every tile is,
// else the OR of the chosen tiles' category bits; it is recomputed at every
// tile change. The device-scan screens embed its view in a box of theirs
// and read backupCategory when the scan starts.
class DataSelectViewController : public ViewController, public KPMBaseDataSelectViewDelegate
{
    Q_OBJECT
public:
    explicit DataSelectViewController(QObject *parent = nullptr);

    BackupCategory backupCategory() const { return m_backupCategory; }
    void setBackupCategory(BackupCategory category) { m_backupCategory = category; }
    IOSDevicePtr device() const { return m_device; }
    void setDevice(const IOSDevicePtr &device) { m_device = device; }
    bool isiCloud() const { return m_isiCloud; }
    void setIsiCloud(bool isiCloud) { m_isiCloud = isiCloud; }
    QString headTitleName() const { return m_headTitleName; }
    void setHeadTitleName(const QString &name) { m_headTitleName = name; }

    // KPMBaseDataSelectViewDelegate: recomputes backupCategory.
    void updateBackupCategory() override;
    void updateDeviceName();
    void setupTitleName(const QString &deviceText);
    // While a scan runs the tiles and check-all boxes are disabled.
    void setupAllButtonEnable(bool enable);
    // Turns every tile on (YES) or off.
    void setupCheckAll(bool checkAll);

    KPMBaseDataSelectViewController *dataViewCtl1() const { return m_dataViewCtl[0]; }
    KPMBaseDataSelectViewController *dataViewCtl2() const { return m_dataViewCtl[1]; }
    KPMBaseDataSelectViewController *dataViewCtl3() const { return m_dataViewCtl[2]; }
    KPMBaseDataSelectViewController *dataViewCtl4() const { return m_dataViewCtl[3]; }
    QList<KPMBaseDataSelectViewController *> panels() const;
    // Two further panel references the screen does not fill.
    KPMBaseDataSelectViewController *systemAppDataViewCtl() const { return m_systemAppDataViewCtl; }
    void setSystemAppDataViewCtl(KPMBaseDataSelectViewController *panel) { m_systemAppDataViewCtl = panel; }
    KPMBaseDataSelectViewController *thirdPartyAppDataViewCtl() const { return m_thirdPartyAppDataViewCtl; }
    void setThirdPartyAppDataViewCtl(KPMBaseDataSelectViewController *panel)
    {
        m_thirdPartyAppDataViewCtl = panel;
    }

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *subLabel() const { return m_subLabel; }
    QFrame *box(int number) const; // 1 to 4

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    QString deviceText() const;

    BackupCategory m_backupCategory = 0;
    // The device the scan page that shows this choice was built for.
    IOSDevicePtr m_device;
    bool m_isiCloud = false;
    QString m_headTitleName;
    QPointer<KPMBaseDataSelectViewController> m_dataViewCtl[4];
    QPointer<KPMBaseDataSelectViewController> m_systemAppDataViewCtl;
    QPointer<KPMBaseDataSelectViewController> m_thirdPartyAppDataViewCtl;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_subLabel;
    QPointer<QFrame> m_boxes[4];
    QPointer<QFrame> m_preBox;
    QPointer<QFrame> m_preBox2;
};
