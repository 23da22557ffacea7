#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"
#include "Controls/QKSegmentedView.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>

class DeviceConnectDFUViewCtrDelegate
{
public:
    virtual ~DeviceConnectDFUViewCtrDelegate() = default;
    virtual void deviceConnectDFUViewCtrGoToSystemRepair() = 0;
};

// The DFU-mode screen: how to leave DFU mode, in three steps for the model
// group chosen in its segmented chooser, and a link to system repair.
class DeviceConnectDFUViewCtr : public ViewController, public QKSegmentedDelegate
{
    Q_OBJECT
public:
    explicit DeviceConnectDFUViewCtr(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    IOSDevicePtr device() const { return m_device; }
    void setDevice(const IOSDevicePtr &device) { m_device = device; }

    // 0 "iPhone 8 and above", 1 "iPhone 7/7 Plus", 2 "Other Devices"; any
    // other index empties the steps.
    void setupDFUCategory(qint64 index);
    void segmentedViewSelectedSegment(QKSegmentedView *view, qint64 segment) override;

    // The emphasised parts of a step text (start, length): the first
    // occurrence of each key word, in order.
    static QList<QPair<int, int>> emphasisedRanges(const QString &text);

    QKImageView *tepImageView(int step) const;
    QLabel *lblTep(int step) const;
    QLabel *lblTitle() const { return m_lblTitle; }
    QKSegmentedView *segmentView() const { return m_segmentView; }
    KUILinkTextField *systemRepairTip() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    // The device this screen was built for; the manager builds a new screen for another.
    IOSDevicePtr m_device;
    WeakDelegate<DeviceConnectDFUViewCtrDelegate> m_delegate;
    QPointer<QKImageView> m_tepImageViews[3];
    QPointer<QLabel> m_lblTeps[3];
    QPointer<QLabel> m_lblTitle;
    QPointer<QKSegmentedView> m_segmentView;
    QPointer<KUILinkTextField> m_systemRepairTip;
};
