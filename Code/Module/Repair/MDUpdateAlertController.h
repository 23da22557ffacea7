#pragma once

#include "AppKit/WindowController.h"

class QKColorButton;
class QLabel;

// Tells the user that the computer's support for mobile devices is too old
// for a repair. runModal()'s answer is not used.
class MDUpdateAlertController : public WindowController
{
    Q_OBJECT
public:
    explicit MDUpdateAlertController(QObject *parent = nullptr);

    void clickOKButton();
    // The desktop this design comes from starts an updater application here;
    // there is none on this platform, so nothing is launched (only logged).
    void showMobileDeviceUpdater();

    QLabel *titleLabel = nullptr;
    QLabel *subtitleLabel = nullptr;
    QLabel *imageView = nullptr;
    QKColorButton *okButton = nullptr;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;
};
