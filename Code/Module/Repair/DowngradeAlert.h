#pragma once

#include "AppKit/WindowController.h"

class QKColorButton;
class QLabel;
class VXTLinkLabelEx;

// Warns that the device runs a newer iOS major version than the firmware
// and that repairing it erases all data. runModal() answers 0 for Continue
// Repairing and -1 for Cancel, Escape or the window's close button.
class DowngradeAlert : public WindowController
{
    Q_OBJECT
public:
    explicit DowngradeAlert(QObject *parent = nullptr);

    qint64 finishResponse() const { return m_finishResponse; }
    void clickCancelAction();
    void clickRepairAction();

    QKColorButton *cancelButton = nullptr;
    QKColorButton *repairButton = nullptr;
    QWidget *titleView = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *tipsLabel1 = nullptr;
    QLabel *tipsLabel2 = nullptr;
    VXTLinkLabelEx *tipsLabel3 = nullptr;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void setupView();
    qint64 m_finishResponse = -1;
};
