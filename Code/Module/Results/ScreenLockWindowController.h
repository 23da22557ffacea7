#pragma once

#include "AppKit/WindowController.h"

class QCheckBox;
class QLabel;

// Asks the user to enter the passcode on the device while a backup waits for
// it. The caller runs it modally and ends the run with 0 once the device
// reports the passcode; closing it ends the run with -1.
class ScreenLockWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit ScreenLockWindowController(QObject *parent = nullptr);

    // Off: the "do not show again" box is hidden.
    void setShowAgain(bool on);
    bool showAgain() const { return m_showAgain; }
    QLabel *tipLabel() const { return m_tipLabel; }

protected:
    QDialog *loadWindow() override;

private:
    bool m_showAgain = true;
    QLabel *m_tipLabel = nullptr;
    QCheckBox *m_showAgainBox = nullptr;
};
