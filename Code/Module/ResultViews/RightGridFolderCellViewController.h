#pragma once

#include "GridShadowView.h"

#include "DataManager/GroupItem.h"

#include "AppKit/ViewController.h"

#include <QLabel>
#include <QPointer>

// A tile of the folder grid: the folder's image in a shadowed frame, its
// name with the number of its items, and the check image. Reused by the grid
// for other folders.
class RightGridFolderCellViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int CellWidth = 128;
    static constexpr int CellHeight = 151;
    static constexpr int ImageSide = 120;

    explicit RightGridFolderCellViewController(QObject *parent = nullptr);

    // title: plain text; the search term is shown highlighted and the whole
    // title is the tooltip.
    void setCellCheckTitle(const QString &title);
    void setCellSelectState(qint64 state);
    void mouseDragSelected(bool marked);
    void updateCheckImage();
    void setLoadFinish(bool finished);
    void updateBorderIsEntered(bool entered);
    void setGroup(const GroupItemPtr &group) { m_group = group; }
    GroupItemPtr group() const { return m_group.lock(); }
    void mouseEntered();
    void mouseExited();
    // The folder image by name ("photo box", "other box" ...).
    void setFolderImage(const QString &name);

    qint64 checkState() const { return m_checkState; }
    bool loadFinish() const { return m_loadFinish; }
    QString folderImageName() const { return m_folderImageName; }

    QLabel *cellImageView() const { return m_cellImageView; }
    QLabel *folderName() const { return m_folderName; }
    QLabel *checkImage() const { return m_checkImage; }
    GridShadowView *shadowView() const { return m_shadowView; }

protected:
    QWidget *loadView() override;

private:
    std::weak_ptr<GroupItem> m_group;
    qint64 m_checkState = 0;
    bool m_loadFinish = false;
    bool m_mouseInside = false;
    QString m_folderImageName;
    QPointer<QLabel> m_cellImageView;
    QPointer<QLabel> m_folderName;
    QPointer<QLabel> m_checkImage;
    QPointer<GridShadowView> m_shadowView;
};
