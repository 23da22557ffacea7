/*
 * Declares a screen of pictures and tips that leaves two decisions to its delegate: going back and
 * going on to system repair. Its main widget comes from loadView, while the Back button sits in a
 * second widget that leftBottomView hands out. The accessors read QPointers, so they give null
 * until the view is loaded and again once a widget is gone.
 */
#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QPointer>

class DeviceNotRecognizedViewCtrDelegate
{
public:
    virtual ~DeviceNotRecognizedViewCtrDelegate() = default;
    virtual void deviceNotRecognizedViewCtrBack() = 0;
    virtual void deviceNotRecognizedViewCtrGoToSystemRepair() = 0;
};

// The not-recognised screen: four remedies, a link to system repair and a
// Back button whose area (leftBottomView) the owner places in its own
// bottom-left box.
class DeviceNotRecognizedViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit DeviceNotRecognizedViewCtr(QObject *parent = nullptr);
    // Needed because the Back area is outside this screen's own widget tree.
    ~DeviceNotRecognizedViewCtr() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    // The Back button area; made with the view.
    QWidget *leftBottomView();
    // Runs on a click of the Back button and may also be called directly.
    void backBtnClicked();

    QKImageView *unlockedImageView() const { return m_unlockedImageView; }
    QLabel *unlockedTip() const { return m_unlockedTip; }
    QKImageView *itunesImageView() const { return m_itunesImageView; }
    QLabel *itunesTip() const { return m_itunesTip; }
    QKImageView *usbImageView() const { return m_usbImageView; }
    QLabel *usbTip() const { return m_usbTip; }
    QKImageView *usbLineImageView() const { return m_usbLineImageView; }
    QLabel *usbLineTip() const { return m_usbLineTip; }
    QLabel *notRecognizedTitle() const { return m_notRecognizedTitle; }
    KUILinkTextField *systemRepairTip() const;
    QKColorButton *backBtn() const { return m_backBtn; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    WeakDelegate<DeviceNotRecognizedViewCtrDelegate> m_delegate;
    QPointer<QKImageView> m_unlockedImageView, m_itunesImageView, m_usbImageView, m_usbLineImageView;
    QPointer<QLabel> m_unlockedTip, m_itunesTip, m_usbTip, m_usbLineTip, m_notRecognizedTitle;
    QPointer<KUILinkTextField> m_systemRepairTip;
    // A QPointer because the box that holds the area may be destroyed first and take it along; the
    // destructor then deletes null, which does nothing.
    QPointer<QWidget> m_backView;
    QPointer<QKColorButton> m_backBtn;
};
