/*
 * Builds and runs a sheet with four illustrated steps and two buttons. loadWindow creates the
 * widgets empty and wires the buttons; windowDidLoad then fills in the texts, pictures, fonts and
 * the sizes that depend on the translation. The right button asks the backup manager about
 * m_device again and ends the sheet only when the answer is 0, so the device has to be set before
 * the buttons are used. Both ways out store m_returnCode before they end the sheet, so the stored
 * code and the sheet's own result agree.
 */
#include "FindMyiPhoneTipWin.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/IOSBackupManager.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The height includes the 18 pixel bottom margin of the strip: 64 - 18 leaves 46 for buttons that
// are 36 high.
constexpr int kButtonAreaHeight = 64;
constexpr int kLongButtonAreaHeight = 160; // languages with longer button texts

} // namespace

FindMyiPhoneTipWin::FindMyiPhoneTipWin(QObject *parent)
    : WindowController(parent)
{ }

QDialog *FindMyiPhoneTipWin::loadWindow()
{
    // Created without a parent; the other widgets made here hang below it and are deleted with it.
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("FindMyiPhoneTipWin"));
    // The steps fit this width: four columns of 140, three gaps of 14 and two margins of 16 make
    // 634, and 720 less the outer margins leaves 660.
    dialog->setFixedWidth(720);
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 26, 30, 0);
    layout->setSpacing(18);

    m_titleFeild = new QLabel(dialog);
    m_titleFeild->setObjectName(QStringLiteral("titleFeild"));
    m_titleFeild->setTextFormat(Qt::PlainText);
    m_titleFeild->setWordWrap(true);
    m_titleFeild->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleFeild);

    m_subBgView = new KUIView(dialog);
    m_subBgView->setObjectName(QStringLiteral("subBgView"));
    m_subBgView->setCornerRadius(QSizeF(6, 6));
    auto *steps = new QGridLayout(m_subBgView);
    steps->setContentsMargins(16, 18, 16, 18);
    steps->setHorizontalSpacing(14);
    steps->setVerticalSpacing(12);
    // Column i holds the picture in row 0 and its text in row 1. Array indexes start at 0 but
    // object names at 1, so index 0 is "step1ImageView".
    for (int i = 0; i < 4; ++i) {
        m_stepImageView[i] = new QLabel(m_subBgView);
        m_stepImageView[i]->setObjectName(QStringLiteral("step%1ImageView").arg(i + 1));
        m_stepImageView[i]->setAlignment(Qt::AlignCenter);
        m_stepImageView[i]->setFixedSize(140, 250);
        m_stepFeild[i] = new QLabel(m_subBgView);
        m_stepFeild[i]->setObjectName(QStringLiteral("step%1Feild").arg(i + 1));
        m_stepFeild[i]->setTextFormat(Qt::PlainText);
        m_stepFeild[i]->setWordWrap(true);
        m_stepFeild[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_stepFeild[i]->setFixedWidth(140);
        m_stepFeild[i]->setMinimumHeight(48);
        m_stepFeild[i]->setFont(GlobalFunction::getFontWithSize(12, 0));
        m_stepFeild[i]->setStyleSheet(QStringLiteral("color: #333333"));
        steps->addWidget(m_stepImageView[i], 0, i, Qt::AlignHCenter);
        steps->addWidget(m_stepFeild[i], 1, i, Qt::AlignHCenter | Qt::AlignTop);
    }
    layout->addWidget(m_subBgView);

    // A widget of its own, so that windowDidLoad can change the strip's height without touching
    // the rest of the layout.
    m_buttonArea = new QWidget(dialog);
    m_buttonArea->setObjectName(QStringLiteral("buttonArea"));
    m_buttonArea->setFixedHeight(kButtonAreaHeight);
    auto *buttons = new QHBoxLayout(m_buttonArea);
    buttons->setContentsMargins(0, 0, 0, 18);
    // Equal stretches on both sides keep the pair of buttons centred.
    buttons->addStretch(1);
    m_leftButton = new QKColorButton(m_buttonArea);
    m_leftButton->setObjectName(QStringLiteral("leftButton"));
    m_rightButton = new QKColorButton(m_buttonArea);
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    buttons->addWidget(m_leftButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_rightButton);
    buttons->addStretch(1);
    layout->addWidget(m_buttonArea);

    connect(m_rightButton, &QAbstractButton::clicked, this, &FindMyiPhoneTipWin::rightBtnClicked);
    connect(m_leftButton, &QAbstractButton::clicked, this, &FindMyiPhoneTipWin::leftButtonClicked);
    return dialog;
}

void FindMyiPhoneTipWin::windowDidLoad()
{
    m_subBgView->setBackGroundColor(QColor(QStringLiteral("#F9F9F9")));
    m_leftButton->setText(NSLocalizedString(QStringLiteral("Cancel")));
    GlobalFunction::setBorderColorBtn(m_leftButton);
    // The language code is looked up like any other text, so it follows the translation in use.
    // The comparisons below are case-sensitive.
    const QString language = NSLocalizedString(QStringLiteral("Language"));
    if (language == QLatin1String("ru") || language == QLatin1String("de") || language == QLatin1String("Pt")
        || language == QLatin1String("Ar"))
        m_buttonArea->setFixedHeight(kLongButtonAreaHeight);
    m_rightButton->setText(NSLocalizedString(QStringLiteral("Try Again")));
    GlobalFunction::setDefaultColorBtn(m_rightButton);
    // Has to run after both texts are set, since the width is measured from them: a text 100 wide
    // gives 132, one 80 wide gives the minimum of 120.
    for (QKColorButton *button : {m_leftButton, m_rightButton})
        button->setFixedSize(qMax(120, button->fontMetrics().horizontalAdvance(button->text()) + 32), 36);

    const char *texts[4] = {"1. Go to Settings and click the Apple ID at the top.", "2. Click \"Find My\".",
        "3. Tap Find My iPhone.", "4. Turn off Find My iPhone."};
    const qreal dpr = m_stepImageView[0]->devicePixelRatioF();
    for (int i = 0; i < 4; ++i) {
        m_stepFeild[i]->setText(loc(texts[i]));
        // The requested size has to match the fixed label size from loadWindow, and the ratio
        // keeps the pictures sharp on high-density screens.
        m_stepImageView[i]->setPixmap(
            ImageStore::pixmap(QStringLiteral("step%1").arg(i + 1), QSize(140, 250), dpr));
    }
    m_titleFeild->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_titleFeild->setText(NSLocalizedString(
        QStringLiteral("Before restoring, please turn off the \"Find My iPhone\" on your device.")));
}

int FindMyiPhoneTipWin::btnHeightConstraint() const
{
    // setFixedHeight makes minimum and maximum equal, so the maximum reads back the height in
    // force, 64 or 160. Before the window is loaded there is no strip and the normal height is
    // returned.
    return m_buttonArea ? m_buttonArea->maximumHeight() : kButtonAreaHeight;
}

void FindMyiPhoneTipWin::rightBtnClicked()
{
    // Still on: the sheet stays as it is.
    if (IOSBackupManager::shareManager()->isFindMyIphone(m_device) != 0)
        return;
    // Stored before endSheet, so code that runs when the sheet ends can already read it.
    m_returnCode = 1;
    endSheet(1);
    close();
}

// Leaves without asking about the device, and resets the code to 0 even if setReturnCode had put
// another value there.
void FindMyiPhoneTipWin::leftButtonClicked()
{
    m_returnCode = 0;
    endSheet(0);
    close();
}
