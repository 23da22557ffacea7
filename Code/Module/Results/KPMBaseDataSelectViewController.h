#pragma once

#include "KPMBaseDataSelectViewDelegate.h"

#include "Controls/KPMCheckBox.h"
#include "Controls/KPMImageCheckBox.h"
#include "DataManager/BackupCategory.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// One group of the data-type choice screen: a row of image check-box tiles,
// each standing for a set of scan categories, under a check-all box named
// after the group. Keeps the check-all box in step with its tiles and tells
// its delegate whenever the choice may have changed.
class KPMBaseDataSelectViewController : public ViewController
{
    Q_OBJECT
public:
    // The tiles a panel manages.
    static constexpr int kTileCount = 10;

    explicit KPMBaseDataSelectViewController(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    KPMBaseDataSelectViewDelegate *delegate() const { return m_delegate.get(); }

    // Sets the panel up once: count tiles with their starting states, titles
    // (localization keys; the list may be shorter) and category bits (the
    // image of each follows from them), and the check-all title.
    void setShowViewCountCheckStateCheckAllTitleTitleArrayNormalImgNameArray(quint64 count,
        const QList<bool> &checkState, const QString &checkAllTitle, const QStringList &titleArray,
        const QList<BackupCategory> &normalImgNameArray);
    void setShowViewCount(quint64 count, const QList<bool> &checkState, const QString &checkAllTitle,
        const QStringList &titleArray, const QList<BackupCategory> &normalImgNameArray)
    {
        setShowViewCountCheckStateCheckAllTitleTitleArrayNormalImgNameArray(
            count, checkState, checkAllTitle, titleArray, normalImgNameArray);
    }
    void updateCheckAllState();
    void updateBackupCategory();
    void checkAllAction(KPMCheckBox *sender);
    void viewAction(KPMImageCheckBox *sender);
    void setAllButtonEnable(bool enable);
    void setCheckAll(bool checkAll);
    bool checkAll() const { return m_checkAll; }
    bool allButtonEnable() const { return m_allButtonEnable; }
    static QString getPhotosStringWithType(BackupCategory type);

    // The managed tiles (made on first use) and the tiles in use, in order.
    const QList<KPMImageCheckBox *> &totalButtonViewArray();
    const QList<KPMImageCheckBox *> &showButtonViewArray() const { return m_showButtonViewArray; }
    bool hasTileList() const { return m_tileListMade; }
    KPMCheckBox *checkAllButton() const { return m_checkAllButton; }
    QWidget *lineBox() const { return m_lineBox; }
    KPMImageCheckBox *imgButton(int index) const;

protected:
    QWidget *loadView() override;

private:
    void setupDefault();
    void layoutTiles();

    WeakDelegate<KPMBaseDataSelectViewDelegate> m_delegate;
    QList<KPMImageCheckBox *> m_totalButtonViewArray;
    QList<KPMImageCheckBox *> m_showButtonViewArray;
    bool m_tileListMade = false;
    QPointer<KPMCheckBox> m_checkAllButton;
    QPointer<QWidget> m_lineBox;
    QList<QPointer<KPMImageCheckBox>> m_imgButtons; // imgButton_0 to imgButton_15
    bool m_checkAll = false;
    bool m_allButtonEnable = true;
};
