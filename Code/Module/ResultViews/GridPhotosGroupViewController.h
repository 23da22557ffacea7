#pragma once

#include "GridPhotosGroupViewDelegate.h"

#include "Controls/GXCollectionViewGroup.h"
#include "Controls/QKCheckBoxBtn.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

// The header of a photo-grid group: a mixed-state check box, the group's
// title with its item count, and the fold arrow over a bottom line. A click
// on the check box checks an unchecked or mixed group and unchecks a checked
// one; a click anywhere else folds or unfolds the group. While a scan runs
// every click only folds.
class GridPhotosGroupViewController : public ViewController
{
    Q_OBJECT
public:
    explicit GridPhotosGroupViewController(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, GridPhotosGroupViewDelegate *delegate)
    {
        m_delegate.set(object, delegate);
    }

    // The group is held strongly by the grid; the header keeps a weak view.
    GXCollectionViewGroup *group() const { return m_group.data(); }
    void setGroup(GXCollectionViewGroup *group);
    bool exhibition() const { return m_exhibition; }
    void setExhibition(bool expanded);
    // Shown after the title, e.g. "(12)"; not part of the title.
    void setItemCount(qint64 count);

    void showGroupView();
    void arrowButtonClick();
    void groupCellCheckBtnAction();

    QKCheckBoxBtn *cellCheckBtn() const { return m_cellCheckBtn; }
    QLabel *cellTimeLabel() const { return m_cellTimeLabel; }
    QLabel *cellCountLabel() const { return m_cellCountLabel; }
    QLabel *cellArrowsImageView() const { return m_cellArrowsImageView; }
    QFrame *bottomBoxLine() const { return m_bottomBoxLine; }
    QPushButton *arrowBtn() const { return m_arrowBtn; }

protected:
    QWidget *loadView() override;

private:
    friend class GridPhotosGroupHeaderView;
    void mouseDown(const QPoint &point);

    WeakDelegate<GridPhotosGroupViewDelegate> m_delegate;
    QPointer<GXCollectionViewGroup> m_group;
    bool m_exhibition = true;
    QPointer<QKCheckBoxBtn> m_cellCheckBtn;
    QPointer<QLabel> m_cellTimeLabel;
    QPointer<QLabel> m_cellCountLabel;
    QPointer<QLabel> m_cellArrowsImageView;
    QPointer<QFrame> m_bottomBoxLine;
    QPointer<QPushButton> m_arrowBtn;
};
