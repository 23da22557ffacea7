#pragma once

#include "RecoveryGuideScrolCtrl.h"

#include "AppKit/WindowController.h"

#include <QPointer>

class QVBoxLayout;

// The mode guide in a sheet of the main window, headed by a device text,
// with an OK button that ends the sheet with code 1.
class RecoveryModelGuideWindow : public WindowController
{
    Q_OBJECT
public:
    explicit RecoveryModelGuideWindow(QObject *parent = nullptr);

    // A new guide window with deviceInfo (owned by parent).
    static RecoveryModelGuideWindow *initWithDeviceInfo(const QString &deviceInfo, QObject *parent = nullptr);
    // Opens a guide without device text as an application-modal window.
    static void pushWindow();

    QString deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(const QString &info) { m_deviceInfo = info; }
    RecoveryGuideScrolCtrl *viewCtrl() const { return m_viewCtrl; }
    void closeGuideWindow();

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    QString m_deviceInfo;
    QPointer<RecoveryGuideScrolCtrl> m_viewCtrl;
    QVBoxLayout *m_contentBox = nullptr;
};
