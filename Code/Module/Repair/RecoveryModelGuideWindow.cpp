/*
 * Shows the recovery and DFU guide in a plain white dialog, either as a sheet or as a modal
 * window. loadWindow builds the empty dialog and its layout, and windowDidLoad then puts the
 * guide's view into that layout, so the two must run in this order. The OK button leads to
 * closeGuideWindow.
 */
#include "RecoveryModelGuideWindow.h"

#include "RecoveryGuideScrolCtrl.h"

#include "Controls/QKColorButton.h"

#include <QDialog>
#include <QVBoxLayout>

RecoveryModelGuideWindow::RecoveryModelGuideWindow(QObject *parent)
    : WindowController(parent)
{ }

// Only stores the text; windowDidLoad hands it to the guide, so a text set after that no longer
// reaches it.
RecoveryModelGuideWindow *RecoveryModelGuideWindow::initWithDeviceInfo(
    const QString &deviceInfo, QObject *parent)
{
    auto *controller = new RecoveryModelGuideWindow(parent);
    controller->setDeviceInfo(deviceInfo);
    return controller;
}

void RecoveryModelGuideWindow::pushWindow()
{
    RecoveryModelGuideWindow controller;
    controller.runModal();
}

QDialog *RecoveryModelGuideWindow::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("RecoveryModelGuideWindow"));
    dialog->setWindowTitle(QString());
    dialog->resize(960, 500);
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    m_contentBox = new QVBoxLayout(dialog);
    m_contentBox->setContentsMargins(0, 0, 0, 14);
    return dialog;
}

void RecoveryModelGuideWindow::windowDidLoad()
{
    // The device text goes in before view() is asked for, so it is there when the view is built.
    // okBtn starts as null and is used unchecked below, so view() must come before the connect.
    m_viewCtrl = new RecoveryGuideScrolCtrl(this);
    if (!m_deviceInfo.isEmpty())
        m_viewCtrl->setDeviceInfo(m_deviceInfo);
    m_contentBox->addWidget(m_viewCtrl->view());
    connect(m_viewCtrl->okBtn, &QAbstractButton::clicked, this, &RecoveryModelGuideWindow::closeGuideWindow);
    m_viewCtrl->okBtn->setDefault(true);
}

// The same button serves both ways of opening, so the running one is looked up here; either ends
// with code 1.
void RecoveryModelGuideWindow::closeGuideWindow()
{
    if (isSheetOpen())
        endSheet(1);
    else
        endModal(1);
}
