#pragma once

#include "AppKit/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class BackupFileManager;
class BackupFileEntity;
using BackupFileEntityPtr = std::shared_ptr<BackupFileEntity>;
class QKColorButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class VXButton;

// The box of the iCloud module that lists the saved downloads of the signed-in
// Apple ID, newest first, with date, time and size, and offers per row
// "Delete" (the folder is deleted for good) and "Import Scan" (the module scans
// it). Only that account's own saved downloads are listed.
class iCloudSavedSubViewController : public ViewController
{
    Q_OBJECT
public:
    explicit iCloudSavedSubViewController(QObject *parent = nullptr);
    ~iCloudSavedSubViewController() override;

    void setCloseBlock(std::function<void()> block) { m_closeBlock = std::move(block); }
    void setScanBlock(std::function<void()> block) { m_scanBlock = std::move(block); }
    QString selectPath() const { return m_selectPath; }

    void closeAction();
    void deleteAction(int row);
    void scanAction(int row);

    BackupFileManager *backupFileManager() const { return m_backupFileManager.get(); }
    // The folders listed, in row order.
    QStringList listedPaths() const;
    QLabel *mainLabel() const { return m_mainLabel; }
    QLabel *subLabel() const { return m_subLabel; }
    VXButton *closeButton() const { return m_closeButton; }
    // The cells of a row: date, time, size; and its two buttons.
    QList<QLabel *> rowLabels(int row) const;
    QKColorButton *deleteButton(int row) const;
    QKColorButton *scanButton(int row) const;

Q_SIGNALS:
    // The size cell of a row shows its measured size.
    void sizeShown(int row);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void loadBackupList();
    void rebuildRows();
    void updateCountLine();
    QWidget *makeRow(int row);
    // Deletes a saved download's folder on a worker; done(removed) runs on
    // the GUI thread unless this box went first.
    void removeSavedDownload(const BackupFileEntityPtr &entity, std::function<void(bool removed)> done);

    std::function<void()> m_closeBlock;
    std::function<void()> m_scanBlock;
    QString m_selectPath;
    // Shared with the size measurements, which may end after the box went.
    std::shared_ptr<BackupFileManager> m_backupFileManager;
    QList<QPointer<QWidget>> m_rows;
    QLabel *m_mainLabel = nullptr;
    QLabel *m_subLabel = nullptr;
    VXButton *m_closeButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_listView = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};
