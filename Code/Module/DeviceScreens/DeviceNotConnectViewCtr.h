/*
 * Declares a screen of pictures and labels that passes its one navigation step to a delegate. The
 * owner registers itself through setDelegate and is called back when the user asks for the other
 * remedies. The widgets are held by QPointer, so the accessors give null before a widget is made
 * and after it is destroyed.
 */
#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QPointer>

class DeviceNotConnectViewCtrDelegate
{
public:
    virtual ~DeviceNotConnectViewCtrDelegate() = default;
    // The screen does not switch views itself; the implementer of this call has to do it.
    virtual void deviceNotConnectViewCtrGoToNotRecognizedView() = 0;
};

// The not-connected screen: connect the device, two notes, and a link to the
// not-recognised remedies, which it reports to its delegate.
class DeviceNotConnectViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit DeviceNotConnectViewCtr(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    QKImageView *iphoneImageView() const { return m_iphoneImageView; }
    QKImageView *markImageView() const { return m_markImageView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblTitleTip() const { return m_lblTitleTip; }
    QLabel *lblWarning() const { return m_lblWarning; }
    QLabel *lblWarningTip() const { return m_lblWarningTip; }
    KUILinkTextField *notRecognizeURL() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    WeakDelegate<DeviceNotConnectViewCtrDelegate> m_delegate;
    QPointer<QKImageView> m_iphoneImageView;
    QPointer<QKImageView> m_markImageView;
    QPointer<QLabel> m_lblTitle;
    QPointer<QLabel> m_lblTitleTip;
    QPointer<QLabel> m_lblWarning;
    QPointer<QLabel> m_lblWarningTip;
    QPointer<KUILinkTextField> m_notRecognizeURL;
};
