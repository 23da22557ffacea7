/*
 * Builds the fixed-size restore dialog, formats its text line and handles its single button.
 * loadWindow creates the widgets that the accessors return, so these are null before it has run,
 * and the show methods need them to exist. Subclasses feed progress and outcome through
 * showProgressLine and showLine and set m_isFinished at the end. cancelRestore reads that flag to
 * choose between closing at once and first asking the subclass to stop.
 */
#include "RestoreSheetWinCtr.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RestoreSheetWinCtr::RestoreSheetWinCtr(const QString &objectName, QObject *parent)
    : WindowController(parent)
    , m_objectName(objectName)
{ }

QDialog *RestoreSheetWinCtr::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(m_objectName);
    dialog->setFixedSize(480, 170);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    m_bgView = new KUIView(dialog);
    m_bgView->setObjectName(QStringLiteral("bgView"));
    m_bgView->setBackGroundColor(Qt::white);
    outer->addWidget(m_bgView);
    auto *layout = new QVBoxLayout(m_bgView);
    layout->setContentsMargins(30, 28, 30, 20);
    layout->setSpacing(14);
    m_lblTitle = new QLabel(m_bgView);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Rich text lets showFigureLine colour the figure with a span. It also means that text for
    // this label has to be HTML-escaped first, as both show methods do.
    m_lblTitle->setTextFormat(Qt::RichText);
    m_lblTitle->setWordWrap(true);
    m_lblTitle->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_lblTitle->setFocusPolicy(Qt::StrongFocus);
    m_progress = new VXProgress(m_bgView);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setFixedHeight(8);
    m_progress->setBackgroundColor(ColorManager::progressBackgroundColor());
    m_progress->setProgressColor(ColorManager::themeColor());
    m_progress->setCornerRadius(4);
    // The range matches percentages, so showProgressLine can pass its figure to the bar unscaled.
    m_progress->setMinValue(0);
    m_progress->setMaxValue(100);
    m_cancelBtn = new QKColorButton(m_bgView);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    GlobalFunction::setDefaultColorBtn(m_cancelBtn);
    m_cancelBtn->setText(NSLocalizedString(QStringLiteral("Cancel")));
    m_cancelBtn->setFixedSize(120, 34);
    layout->addWidget(m_lblTitle);
    layout->addWidget(m_progress);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelBtn);
    layout->addLayout(buttons);
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &RestoreSheetWinCtr::cancelRestore);
    return dialog;
}

void RestoreSheetWinCtr::showProgressLine(const QString &label, float percent)
{
    // For 42.5 the figure text is "42.5%", always with one decimal. The second argument must match
    // the figure part of the format exactly, because it is searched for as plain text.
    showFigureLine(QStringLiteral("%@ %.1f%%"), QStringLiteral("%.1f%%"), label,
        QString::number(percent, 'f', 1) + u'%');
    m_progress->setProgressValue(percent);
}

void RestoreSheetWinCtr::showFigureLine(
    const QString &formatKey, const QString &figurePart, const QString &label, const QString &figure)
{
    const QString format = NSLocalizedString(formatKey);
    // In "%@ %.1f%%" the part "%.1f%%" is found at index 3, so before is "%@ " and after is empty.
    // If a translation lacks the part, the whole format becomes before and the figure is still
    // added behind it.
    const int at = int(format.indexOf(figurePart));
    const QString before = at < 0 ? format : format.left(at);
    const QString after = at < 0 ? QString() : format.mid(at + figurePart.size());
    // Both halves get the label because a translation may put "%@" on either side of the figure.
    // The two-argument arg fills both places in one pass, so a percent sign in the figure is not
    // taken for a placeholder.
    m_lblTitle->setText(formatObjC(before, {label}).toHtmlEscaped()
        + QStringLiteral("<span style=\"color:%1\">%2</span>")
              .arg(ColorManager::themeColor().name(), figure.toHtmlEscaped())
        + formatObjC(after, {label}).toHtmlEscaped());
}

void RestoreSheetWinCtr::showLine(const QString &text)
{
    m_lblTitle->setText(text.toHtmlEscaped());
}

void RestoreSheetWinCtr::cancelRestore()
{
    // The flag is read again after the question, since the restore can end while that is open. The
    // sheet then closes without calling stopRunningRestore.
    if (!m_isFinished.load()) {
        const qint64 answer = MessageWindowController::showMessage(
            NSLocalizedString(QStringLiteral("Are you sure you want to cancel?")), QString(), 0,
            NSLocalizedString(QStringLiteral("No")), NSLocalizedString(QStringLiteral("Yes")));
        // Answer 0 is "Yes"; with another answer the restore runs on and the sheet stays.
        if (answer != 0)
            return;
        // Once the device is being written to, stopping would leave it half
        // restored: the sheet says so and stays until the restore ends.
        if (!m_isFinished.load() && !stopRunningRestore()) {
            MessageWindowController::showMessage(
                NSLocalizedString(
                    QStringLiteral("The messages are being written to the device now, and the "
                                   "restore can no longer be stopped. This window closes when it "
                                   "ends.")),
                QString(), 1, NSLocalizedString(QStringLiteral("OK")));
            return;
        }
    }
    endSheet(0);
    close();
}
