#pragma once

#include "RightPhotosViewController.h"
#include "iCloudDiskPhotoViewDelegate.h"

#include "DataManager/GroupItem.h"

#include "Foundation/WeakDelegate.h"

class QLabel;
class VXButton;

// The pictures folder of the iCloud Drive type: the photo grid in two groups,
// "iCloud local directory" (this computer's iCloud Drive folder) and
// "iCloud account: <Apple ID>" (the account's downloaded files), under a back
// bar. Checking works as in the photo grid, but the state reported is the
// folder's over all its items; the Select All menu command is not acted on.
// Thumbnails come from the grids' shared queue; a late one is set only on a
// cell that still shows its item.
class iCloudDiskPhotosViewController : public RightPhotosViewController
{
    Q_OBJECT
public:
    explicit iCloudDiskPhotosViewController(QObject *parent = nullptr);
    ~iCloudDiskPhotosViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_driveDelegate.set(delegate); }
    GroupItemPtr group() const { return m_group; }
    void setGroup(const GroupItemPtr &group) { m_group = group; }
    // The Apple ID in the account group's title; the signed-in one when unset.
    void setAppleID(const QString &appleID) { m_appleID = appleID; }

    QWidget *backView() const { return m_backView; }
    VXButton *backButton() const { return m_backButton; }
    QLabel *backLabel() const { return m_backLabel; }
    void clickBackAction();

    // The folder's check state over all its items (1 all, 0 none, -1 some),
    // kept in the folder and sent to the pane.
    void updateCheckAllState() override;

    std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>> groupViewFromDataSource(
        QVariantList &items) override;
    void collectionViewOnMenuSelectAll() override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;

    // Group titles.
    static QString localGroupTitle();
    static QString accountGroupTitle(const QString &appleID);

protected:
    void viewDidLoad() override;
    bool isParsingData() override;

private:
    QString appleID() const;

    WeakDelegate<iCloudDiskPhotoViewDelegate> m_driveDelegate;
    GroupItemPtr m_group;
    QString m_appleID;
    QWidget *m_backView = nullptr;
    VXButton *m_backButton = nullptr;
    QLabel *m_backLabel = nullptr;
};
