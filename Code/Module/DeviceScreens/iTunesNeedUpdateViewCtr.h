/*
 * Declares the Retry screen and the one-method delegate interface through which it asks its owner
 * to check iTunes again. The owner implements the interface and registers itself with
 * setDelegate().
 */
#pragma once

#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QPointer>

class iTunesNeedUpdateViewCtrDelegate
{
public:
    virtual ~iTunesNeedUpdateViewCtrDelegate() = default;
    virtual void iTunesNeedUpdateViewCtrCheckiTunes() = 0;
};

// The screen shown while the installed iTunes is too old for the device:
// upgrade it and click Retry.
class iTunesNeedUpdateViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit iTunesNeedUpdateViewCtr(QObject *parent = nullptr);

    // The template accepts the owner's concrete type, so it need not be cast to the interface
    // first.
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void retryBtnClicked();

    QKImageView *iTunesImageView() const { return m_iTunesImageView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblTip() const { return m_lblTip; }
    QKColorButton *retryBtn() const { return m_retryBtn; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    WeakDelegate<iTunesNeedUpdateViewCtrDelegate> m_delegate;
    // The widgets belong to the view's widget tree. QPointer turns null when they are deleted, so
    // the accessors return null before loadView() and after the view is gone.
    QPointer<QKImageView> m_iTunesImageView;
    QPointer<QLabel> m_lblTitle;
    QPointer<QLabel> m_lblTip;
    QPointer<QKColorButton> m_retryBtn;
};
