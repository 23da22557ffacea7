/*
 * Puts up a small fixed-size window with a spinner, a message and a Cancel button. loadWindow()
 * creates the widgets and windowDidLoad() then sets the texts and starts the spinner, so it relies
 * on the pointers stored before. The getters call window() first, since those pointers are null
 * until the window has loaded.
 */
#include "ExportVideoWatiWindow.h"

#include "AppUI/FullSizeWindow.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "Foundation/Localizable.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int WindowWidth = 440;
constexpr int WindowHeight = 190;
constexpr int SpinnerSide = 40;
} // namespace

ExportVideoWatiWindow::ExportVideoWatiWindow(QObject *parent)
    : WindowController(parent)
{ }

ExportVideoWatiWindow::~ExportVideoWatiWindow() = default;

QDialog *ExportVideoWatiWindow::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("ExportVideoWatiWindow"));
    window->setMiniBtnHidded(true);
    window->setFixedSize(WindowWidth, WindowHeight);

    auto *content = new KUIView(window);
    content->setCornerRadius({5, 5});
    content->setBorderWidth(1);
    content->setBorderColor(QColor(0, 0, 0, 40));
    content->setBackGroundColor(Qt::white);
    // This layout makes the white view fill the window; the visible controls sit in the view's own
    // layout below.
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);

    m_progress = new QKImageView(content);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setImageNamed(QStringLiteral("loading52"));
    m_progress->setFixedSize(SpinnerSide, SpinnerSide);
    m_progress->setMouseDownCanMoveWindow(true);
    m_remindText = new QLabel(content);
    m_remindText->setObjectName(QStringLiteral("remindText"));
    // Keeps angle brackets or ampersands in a message from being read as markup.
    m_remindText->setTextFormat(Qt::PlainText);
    m_remindText->setWordWrap(true);
    m_remindText->setAlignment(Qt::AlignCenter);
    m_remindText->setFont(GlobalFunction::getFontWithSize(13, 0));
    m_cancelBtn = new QKColorButton(content);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setFixedSize(110, 30);
    connect(m_cancelBtn, &QKColorButton::clicked, this, &ExportVideoWatiWindow::cancelExport);

    auto *layout = new QVBoxLayout(content);
    // The top margin keeps the content below the title bar. The side margins leave 440 - 2 * 24 =
    // 392 pixels for the text to wrap in.
    layout->setContentsMargins(24, FullSizeWindow::kTitleBarHeight, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addWidget(m_remindText);
    // Takes up the spare height, so the button stays at the bottom whether the text has one line
    // or two.
    layout->addStretch(1);
    layout->addWidget(m_cancelBtn, 0, Qt::AlignHCenter);

    // move() sets the top left corner, so half the size is subtracted from the centre. An
    // available area of 1920 by 1040 at (0, 0) has its centre at (959, 519), which puts the window
    // at (739, 424).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(WindowWidth / 2, WindowHeight / 2));
    return window;
}

void ExportVideoWatiWindow::windowDidLoad()
{
    // Half a turn a second faster than the shared spinners: the wait is short.
    QVariantAnimation *spin = GlobalFunction::rotationAnimation(true);
    // The image view becomes the owner, so the animation goes away with the widget it turns.
    spin->setParent(m_progress);
    spin->setDuration(500);
    QPointer<QKImageView> view = m_progress;
    connect(spin, &QVariantAnimation::valueChanged, m_progress, [view](const QVariant &value) {
        if (view)
            view->setRotationZ(value.toDouble());
    });
    spin->start();
    m_remindText->setText(
        NSLocalizedString(QStringLiteral("Loading the videos, it will take some time, please wait…")));
    m_cancelBtn->setText(NSLocalizedString(QStringLiteral("Cancel")));
    GlobalFunction::setDefaultColorBtn(m_cancelBtn);
}

QKImageView *ExportVideoWatiWindow::progress()
{
    window();
    return m_progress;
}

QLabel *ExportVideoWatiWindow::remindText()
{
    window();
    return m_remindText;
}

QKColorButton *ExportVideoWatiWindow::cancelBtn()
{
    window();
    return m_cancelBtn;
}

void ExportVideoWatiWindow::cancelExport()
{
    // Just closes the window; m_exportBlock is not called.
    close();
}
