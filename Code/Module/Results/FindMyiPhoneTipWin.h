#pragma once

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

class KUIView;
class QKColorButton;
class QLabel;

// Tells the user how to turn Find My iPhone off before a restore. Its
// returnCode when the sheet ends: 1 the feature was found off, 0 cancelled.
class FindMyiPhoneTipWin : public WindowController
{
    Q_OBJECT
public:
    explicit FindMyiPhoneTipWin(QObject *parent = nullptr);

    IOSDevicePtr device() const { return m_device; }
    void setDevice(const IOSDevicePtr &device) { m_device = device; }
    qint32 returnCode() const { return m_returnCode; }
    void setReturnCode(qint32 code) { m_returnCode = code; }

    void rightBtnClicked();
    void leftButtonClicked();

    QLabel *titleFeild() const { return m_titleFeild; }
    KUIView *subBgView() const { return m_subBgView; }
    QLabel *stepFeild(int n) const { return n >= 1 && n <= 4 ? m_stepFeild[n - 1] : nullptr; }
    QLabel *stepImageView(int n) const { return n >= 1 && n <= 4 ? m_stepImageView[n - 1] : nullptr; }
    QKColorButton *leftButton() const { return m_leftButton; }
    QKColorButton *rightButton() const { return m_rightButton; }
    // Height of the button area (the constraint of the layout).
    int btnHeightConstraint() const;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    // The device the restore was checked for; the answer acts on that very device.
    IOSDevicePtr m_device;
    qint32 m_returnCode = 0;
    QLabel *m_titleFeild = nullptr;
    KUIView *m_subBgView = nullptr;
    QLabel *m_stepFeild[4] = {};
    QLabel *m_stepImageView[4] = {};
    QKColorButton *m_leftButton = nullptr;
    QKColorButton *m_rightButton = nullptr;
    QWidget *m_buttonArea = nullptr;
};
