/*
 * Shows a system repair on four stacked pages and lets the user cancel it, leave it or go on to
 * the erasing mode. startFixFunction() builds a FixRun, starts it on a background thread and sets
 * off a slow count that moves the bar while no real percentage is known. mapProgress() fits up to
 * three restore attempts onto one bar. A run ends in showResult() or in the callback of the guide
 * sheet, which both free the module's buttons before a result page comes up. m_currentView and
 * m_restoring decide together whether Back and Home ask, refuse or act.
 */
#include "FixSystemViewController.h"

#include "RecoveryModelGuideWindow.h"
#include "RepairLinkField.h"
#include "RepairSystemBaseView.h"
#include "RepairSystemViewController.h"
#include "private/FixRun.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// What attempt 0 and attempt 1 last showed, kept as the starting points of the attempts after
// them. They belong to the process, not to a controller, so they outlive a run until the next
// attempt 0 reports and overwrites both.
double g_firstValue = 0;
double g_secondValue = 0;

QLabel *makePicture(QWidget *parent, const QString &image, int size)
{
    auto *picture = new QLabel(parent);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(ImageStore::pixmap(image, QSize(size, size), picture->devicePixelRatioF()));
    return picture;
}

} // namespace

FixSystemViewController::FixSystemViewController(QObject *parent)
    : RepairSystemBaseController(parent)
{ }

FixSystemViewController::~FixSystemViewController()
{
    VXLog::shared()->writeData(QStringLiteral("-[FixSystemViewController dealloc]"));
}

// ---------------------------------------------------------------------------
// Views

QWidget *FixSystemViewController::loadView()
{
    auto *root = new RepairSystemBaseView;
    root->setObjectName(QStringLiteral("FixSystemView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QStackedWidget(root);
    box->setObjectName(QStringLiteral("contentBox"));
    layout->addWidget(box);

    // The labels and buttons below are made without a parent; makeResultView() hands them to their
    // page, which then owns them.
    fixingView = makeFixingView();
    fixingSuc
        = LabelFactory::make(nullptr, "fixingSuc", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixingSucMind = LabelFactory::make(
        nullptr, "fixingSucMind", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixSucceedView = makeResultView("fixSucceedView", QStringLiteral("ok"), {fixingSuc, fixingSucMind});

    fixFailTitle = LabelFactory::make(
        nullptr, "fixFailTitle", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixFailTitle_2 = LabelFactory::make(
        nullptr, "fixFailTitle_2", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixFailTitle_3 = LabelFactory::make(
        nullptr, "fixFailTitle_3", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixFailTitle_3->setStyleSheet(QStringLiteral("color: #e64340;"));
    advanceBtn = new QKColorButton;
    advanceBtn->setObjectName(QStringLiteral("advanceBtn"));
    advanceBtn->setMinimumSize(140, 36);
    connect(advanceBtn, &QAbstractButton::clicked, this, &FixSystemViewController::advanceFixAction);
    fixFailContact = new RepairLinkField;
    fixFailContact->setObjectName(QStringLiteral("fixFailContact"));
    auto *buttonRow = new QWidget;
    auto *row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    row->addWidget(advanceBtn);
    row->addStretch(1);
    standardFailView = makeResultView("standardFailView", QStringLiteral("icon_error"),
        {fixFailTitle, fixFailTitle_2, fixFailTitle_3, buttonRow, fixFailContact});

    deepFailTitle = LabelFactory::make(
        nullptr, "deepFailTitle", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    deepFailTitle_2 = LabelFactory::make(
        nullptr, "deepFailTitle_2", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    deepFailContact = new RepairLinkField;
    deepFailContact->setObjectName(QStringLiteral("deepFailContact"));
    deepFailView = makeResultView(
        "deepFailView", QStringLiteral("icon_error"), {deepFailTitle, deepFailTitle_2, deepFailContact});
    // Adding a page makes the stacked widget its parent, and setDisplayView() relies on that to
    // find the stack again. The first page added is also the one a QStackedWidget shows at the
    // start, here the running page.
    for (QWidget *page : {static_cast<QWidget *>(fixingView), static_cast<QWidget *>(fixSucceedView),
             static_cast<QWidget *>(standardFailView), static_cast<QWidget *>(deepFailView)})
        box->addWidget(page);
    return root;
}

RepairSystemBaseView *FixSystemViewController::makeFixingView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("fixingView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(90, 30, 90, 10);
    layout->setSpacing(10);
    gifView = makePicture(view, QStringLiteral("iOS system_n"), 96);
    gifView->setObjectName(QStringLiteral("gifView"));
    fixingTitle
        = LabelFactory::make(view, "fixingTitle", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixingTitle_2
        = LabelFactory::make(view, "fixingTitle_2", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    progress = new VXProgress(view);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setFixedHeight(8);
    percentText = LabelFactory::make(
        view, "percentText", LabelStyle().wordWrap(true).alignment(Qt::AlignRight | Qt::AlignVCenter));
    // The factory style turned wrapping on. The percentage has to stay on one line, and the
    // minimum width keeps the bar from changing its length as the number gains a digit.
    percentText->setWordWrap(false);
    percentText->setMinimumWidth(44);
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(12);
    barRow->addWidget(progress, 1, Qt::AlignVCenter);
    barRow->addWidget(percentText);
    fixingMind
        = LabelFactory::make(view, "fixingMind", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixingTime
        = LabelFactory::make(view, "fixingTime", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixingTime->setStyleSheet(QStringLiteral("color: #8a94a6;"));
    fixingNoteLabel = LabelFactory::make(
        view, "fixingNoteLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignHCenter));
    fixingNoteLabel->setStyleSheet(QStringLiteral("color: #e64340;"));
    // Stays hidden until the watchdog finds its error code; updateProgressPercent() hides it again
    // once the bar is past 50.
    fixingNoteLabel->hide();
    fixingContact = new RepairLinkField(view);
    fixingContact->setObjectName(QStringLiteral("fixingContact"));
    layout->addStretch(1);
    layout->addWidget(gifView);
    layout->addWidget(fixingTitle);
    layout->addWidget(fixingTitle_2);
    layout->addSpacing(10);
    layout->addLayout(barRow);
    layout->addWidget(fixingMind);
    layout->addWidget(fixingTime);
    layout->addWidget(fixingNoteLabel);
    layout->addWidget(fixingContact);
    layout->addStretch(2);
    return view;
}

// Stacks the picture and the given widgets in list order, with one share of free space above and
// two below, so the content sits a little above the middle. The page takes over ownership of the
// items.
RepairSystemBaseView *FixSystemViewController::makeResultView(
    const char *name, const QString &image, QList<QWidget *> items)
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(90, 30, 90, 10);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(makePicture(view, image, 72));
    for (QWidget *item : items) {
        item->setParent(view);
        layout->addWidget(item);
    }
    layout->addStretch(2);
    return view;
}

void FixSystemViewController::viewDidLoad()
{
    // The page is set before the run starts, because m_currentView is what Back, Home and the
    // cancel question test to see whether a repair is going on.
    setDisplayView(fixingView);
    RepairSystemViewController *module = mainController();
    // Without a module the run counts as a standard repair, the mode that does not erase. The
    // first tick of the count happens inside this call, and initLocalString() afterwards writes
    // the label back to 0%.
    startFixFunction(module && module->isDeepRepair());
    initLocalString();
    GlobalFunction::setDefaultColorBtn(advanceBtn);
    // With auto-default and default both off, Return elsewhere in the window does not press the
    // button that leads to the erasing repair.
    advanceBtn->setAutoDefault(false);
    advanceBtn->setDefault(false);
    advanceBtn->setText(loc("Deep Repair"));
    progress->setCornerRadius(4);
    progress->setMinValue(0);
    progress->setMaxValue(100);
    progress->setProgressColor(ColorManager::themeColor());
    progress->setBackgroundColor(ColorManager::progressBackgroundColor());
}

// Needs the pages from loadView(). It runs again when the user moves on to Deep Repair, since the
// title depends on the mode at the time of the call; it also puts the percent label back to 0%.
void FixSystemViewController::initLocalString()
{
    const QFont medium = GlobalFunction::getFontWithSize(16, 2);
    for (QLabel *label : {fixingTitle, fixingSuc, fixFailTitle, deepFailTitle})
        label->setFont(medium);
    RepairSystemViewController *module = mainController();
    const bool deep = module && module->isDeepRepair();
    fixingTitle->setText(deep ? loc("Repairing Now (Deep Repair)") : loc("Repairing Now (Standard Repair)"));
    fixingTitle_2->setText(
        loc("Please keep your device connected, and do not use the device during the repair "
            "process to avoid causing the device \"bricked\"."));
    fixingMind->setText(loc("Verifying and analyzing the firmware package…"));
    fixingTime->setText(loc("Estimated time: 10 minutes"));
    fixingSuc->setText(loc("The Repair Process is Complete"));
    fixingSucMind->setText(
        loc("Please check whether the device is booted normally. If not, please restart your "
            "device and try again."));
    fixingNoteLabel->setText(loc("Your device is stuck in reboot loop. If the device is in black screen, "
                                 "please long-press the Power button "
                                 "to restart it. If the device is in loading state, please long press the "
                                 "Volume Up + Power buttons to "
                                 "power it off, and then press the Power button to restart it."));
    fixFailTitle->setText(loc("Repair System Failed"));
    fixFailTitle_2->setText(loc("If your device cannot boot normally, please try Deep Repair to repair."));
    fixFailTitle_3->setText(loc("The Deep Repair will completely erase all data."));
    deepFailTitle->setText(loc("Repair System Failed"));
    deepFailTitle_2->setText(
        loc("Please try to restart your device manually. If the device cannot be restarted, "
            "please contact us for remote assistance."));
    for (KUILinkTextField *field : {fixingContact, fixFailContact, deepFailContact}) {
        field->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        drawContactLink(field);
    }
    percentText->setText(QString::asprintf("%.0f%%", 0.0));
}

void FixSystemViewController::drawContactLink(KUILinkTextField *field)
{
    const QString text = loc("Repair failed? Contact us for more help.");
    // The same text is passed as the sentence and as the link, so the whole line can be clicked.
    field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(AttributedString(text),
        text, ColorManager::themeColor(), ColorManager::themeColor(), QFont(QFont().family(), 12),
        [] { Workspace::openURL(QUrl(URLManager::contactUSURL())); });
}

// The one place that changes the page together with m_currentView. Switching the stack directly
// would leave Back, Home and the cancel question working from the wrong page.
void FixSystemViewController::setDisplayView(QWidget *view)
{
    if (auto *box = qobject_cast<QStackedWidget *>(view->parentWidget()))
        box->setCurrentWidget(view);
    m_currentView = view;
}

void FixSystemViewController::setModuleButtonsEnabled(bool enabled)
{
    if (RepairSystemViewController *module = mainController()) {
        module->homeBtn()->setEnabled(enabled);
        module->backBtn()->setEnabled(enabled);
    }
}

// ---------------------------------------------------------------------------
// Progress

double FixSystemViewController::mapProgress(int attempt, int percent)
{
    // A worked run: attempt 0 at 50 shows 0.6 * 50 = 30, attempt 1 at 50 then shows 0.2 * 50 + 30
    // = 40, and attempt 2 at 50 shows 60 * 50 / 100 + 40 = 70. Percentages above the limit of an
    // attempt match no branch and are returned as they came, so a 100 fills the bar in whichever
    // attempt it arrives.
    const double p = percent;
    double v = p;
    if (attempt == 0 && p <= 98) {
        // Attempt 0 gets at most 0.6 * 98 = 58.8, which leaves room for retries. Clearing the
        // second value drops what an earlier run left; if attempt 1 then reports nothing, attempt
        // 2 is shown unscaled.
        v = 0.6 * p;
        g_firstValue = v;
        g_secondValue = 0;
    } else if (attempt == 1 && p <= 98) {
        // The later attempt 0 broke off, the smaller the share given to attempt 1. From 10 it can
        // climb to 0.4 * 98 + 10 = 49.2, from 50 to 0.2 * 98 + 50 = 69.6. Below 3 there is hardly
        // anything to keep, so the plain percentage is shown.
        if (g_firstValue < 3)
            v = p;
        else if (g_firstValue > 3 && g_firstValue <= 10)
            v = 0.4 * p + g_firstValue;
        else if (g_firstValue > 10 && g_firstValue < 60)
            v = 0.2 * p + g_firstValue;
        else
            v = p;
        g_secondValue = v;
    } else if (attempt == 2 && p <= 99) {
        // Spreads attempt 2 over what is left above the second value: from 40, a report of 0 shows
        // 40 and a report of 99 shows 99.4.
        v = (100 - g_secondValue) * p / 100 + g_secondValue;
    }
    return v;
}

double FixSystemViewController::firstValue()
{
    return g_firstValue;
}

double FixSystemViewController::secondValue()
{
    return g_secondValue;
}

void FixSystemViewController::resetProgressValues()
{
    g_firstValue = 0;
    g_secondValue = 0;
}

void FixSystemViewController::updateProgressPercent(double value)
{
    // Values above 100 are dropped, not cut to 100, so bar and label both keep what they last
    // showed.
    if (value > 100)
        return;
    progress->setProgressValue(value);
    percentText->setText(QString::asprintf("%.0f%%", value));
    // Past the middle the advice about a reboot loop no longer applies. The test runs on each
    // update, so a note shown late goes away with the next value above 50.
    if (value > 50)
        fixingNoteLabel->hide();
}

// Starts the estimated count, at most one at a time: a second call while it runs does nothing. The
// first step is taken at once, the next ones a second apart.
void FixSystemViewController::startCountCheckAndUnzipPercent()
{
    if (m_timerRunning)
        return;
    m_timerRunning = true;
    tick(++m_timerGeneration);
}

// One step of the count, which then books the next. With m_duration at 0.05 the bar gains 3
// percent in a minute. A step already booked when the count stops still fires; if a new count has
// begun by then, m_timerRunning is true again and only the generation tells the old step apart.
// Without it two chains would run and double the speed.
void FixSystemViewController::tick(quint64 generation)
{
    if (!m_timerRunning || generation != m_timerGeneration)
        return;
    updateProgressPercent(progress->progressValue() + m_duration);
    Clock::current(Clock::Repair)->after(1000, this, [this, generation] { tick(generation); });
}

// Ends the count and fills the bar, but only if the count was running. A repeated call therefore
// cannot throw a bar that already shows restore progress back to 100.
void FixSystemViewController::checkAndUnzipFirmwareStop()
{
    if (!m_timerRunning)
        return;
    m_timerRunning = false;
    ++m_timerGeneration;
    updateProgressPercent(100);
}

// ---------------------------------------------------------------------------
// Results and sheets

void FixSystemViewController::showFailView()
{
    // Callers enable the module's buttons first; with Back still disabled the focus would not go
    // there. The page depends on the mode as it is now, and only the standard one offers Deep
    // Repair.
    RepairSystemViewController *module = mainController();
    setDisplayView(module && module->isDeepRepair() ? deepFailView : standardFailView);
    // The erasing repair never has the focus by itself: a stray Return must
    // not be the first step towards it.
    if (module && module->backBtn()->isVisible() && module->backBtn()->isEnabled())
        module->backBtn()->setFocus(Qt::OtherFocusReason);
    else if (advanceBtn->hasFocus())
        standardFailView->setFocus(Qt::OtherFocusReason);
}

void FixSystemViewController::showResult(int result, bool restoreStarted)
{
    // The lock on Back and Home is lifted before the page changes, because showFailView() gives
    // Back the focus only if it is enabled.
    m_restoring = false;
    setModuleButtonsEnabled(true);
    if (result == 0) {
        setDisplayView(fixSucceedView);
    } else {
        showFailView();
        // Here the restore never began, so the failure page alone would not tell the user what to
        // do next.
        if (!restoreStarted)
            MessageWindowController::showMessage(
                loc("The device did not enter recovery mode, so the repair could not start. Please put the "
                    "device "
                    "into recovery mode by hand and start the repair again."),
                QString(), MessageIconExclamation, loc("OK"));
    }
    // Sent last, when the page and the buttons are already in their final state.
    Q_EMIT runFinished(result);
}

void FixSystemViewController::scheduleWatchdog()
{
    // The check comes three minutes (180000 ms) after this call and passes through three stages:
    // the clock, a background thread that gets the error code for the repair log, and the GUI
    // thread that shows the note. The controller may be gone by then, so the guarded pointer is
    // tested at the end, on the GUI thread, before it is used. m_run must already be set.
    QPointer<FixSystemViewController> self(this);
    m_run->clock->after(WatchdogMs, this, [self] {
        Dispatch::async([self] {
            const int code
                = IOSDeviceManager::shareManager()->restoreErrorCode(QKRestoreManager::repairLogPath());
            VXLog::shared()->writeData(
                QStringLiteral("[repair] DFU watchdog: restore error code %1").arg(code));
            // Other codes are logged and change nothing on the page.
            if (code != -1001)
                return;
            Dispatch::toMain(nullptr, [self] {
                if (self)
                    self->fixingNoteLabel->show();
            });
        });
    });
}

void FixSystemViewController::showRecoveryModelGuideWindow(const QString &folder)
{
    // The count has to stop before the sheet comes up, or the bar would go on creeping while the
    // repair waits for the user.
    checkAndUnzipFirmwareStop();
    if (m_guideWindow)
        m_guideWindow->deleteLater();
    m_guideWindow = RecoveryModelGuideWindow::initWithDeviceInfo(
        loc("Device is disconnected! Please connect your device and unlock it."), this);
    // The callback keeps its own hold on the run it was opened for, so it does not depend on what
    // m_run points to when the sheet closes.
    const std::shared_ptr<FixRun> run = m_run;
    m_guideWindow->beginSheet(view()->window(), [this, run, folder](int) {
        // The sheet's return code is ignored: what counts is whether the device is there now.
        // State 0 ends the run as failed, and the unpacked folder is removed here because no
        // restore loop will follow.
        if (run->deviceState() == 0) {
            setModuleButtonsEnabled(true);
            showFailView();
            FixRun::removeFolder(folder);
            Q_EMIT runFinished(-1);
            return;
        }
        fixingMind->setText(loc("Repairing system, please wait…"));
        // Buttons and m_restoring are set before the loop is handed to the background thread, so
        // there is no moment in which the restore runs and Back still works. The mode is read here
        // too and passed along as a plain value.
        setModuleButtonsEnabled(false);
        m_restoring = true;
        updateProgressPercent(0);
        RepairSystemViewController *module = mainController();
        const bool deep = module && module->isDeepRepair();
        Dispatch::async([run, folder, deep] { run->restoreLoop(folder, deep); });
    });
}

void FixSystemViewController::endGuideSheet()
{
    // The callback given to beginSheet() does not look at the 1; it asks for the device state and
    // goes on from there.
    if (m_guideWindow && m_guideWindow->isSheetOpen())
        m_guideWindow->endSheet(1);
}

// ---------------------------------------------------------------------------
// Buttons

bool FixSystemViewController::isRemoved() const
{
    // Before the first run there is nothing to cancel, so the answer is false.
    return m_run && m_run->removed.load();
}

QString FixSystemViewController::unpackFolder() const
{
    return m_run ? m_run->folder() : QString();
}

QString FixSystemViewController::unpackRoot()
{
    return StandardPaths::home() + QStringLiteral("/Kovamir_Firmware");
}

bool FixSystemViewController::confirmCancel()
{
    // The question follows the repair: one that ends while it is up takes it away.
    QPointer<FixSystemViewController> self(this);
    // Answer 0 means the user agreed, as in advanceFixAction(). The condition holds only while the
    // controller lives and the running page is shown, so a result page arriving meanwhile ends the
    // question.
    return MessageWindowController::showMessageWhile(
               loc("System repair is in progress, are you sure you want to "
                   "cancel? If you cancel now, the device "
                   "may not work properly."),
               QString(), MessageIconQuestion, loc("No"), loc("Yes"),
               [self] { return self && self->m_currentView == self->fixingView; })
        == 0;
}

// Follows the mode as it is now: after a standard repair that went on to Deep Repair, Back leads
// to the Deep Repair screen.
void FixSystemViewController::backToIntro()
{
    if (RepairSystemViewController *module = mainController())
        module->setType(module->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                               : RepairSystemViewController::StandardScreen);
}

void FixSystemViewController::backButtonAction()
{
    // A restore that has begun is never left half done.
    if (m_restoring)
        return;
    // Only the running page asks first. Agreeing marks the run as removed, which isRemoved()
    // reports; the background thread is not stopped from here. The result pages go back without a
    // question.
    if (m_currentView == fixingView) {
        if (!confirmCancel())
            return;
        if (m_run)
            m_run->removed = true;
    }
    backToIntro();
}

void FixSystemViewController::homeButtonAction()
{
    // The same rules as in backButtonAction(), with the main window's start page as the target.
    if (m_restoring)
        return;
    if (m_currentView == fixingView) {
        if (!confirmCancel())
            return;
        if (m_run)
            m_run->removed = true;
    }
    if (RepairSystemViewController *module = mainController(); module && module->mainWindowCtr())
        module->mainWindowCtr()->backHome();
}

bool FixSystemViewController::whetherCloseApp()
{
    // A result page has nothing left to interrupt, so closing is allowed at once; on the running
    // page the user's answer decides.
    if (m_currentView != fixingView)
        return true;
    return confirmCancel();
}

void FixSystemViewController::advanceFixAction()
{
    RepairSystemViewController *module = mainController();
    if (!module)
        return;
    // Deep Repair erases the device: it starts only once the user agreed, and
    // the safe answer is the default one.
    const qint64 answer = MessageWindowController::showMessage(
        loc("Deep Repair will completely erase all data on your device: photos, messages, contacts, apps "
            "and settings. This cannot be undone.\n\nErase the device and start Deep Repair?"),
        QString(), MessageIconExclamation, loc("Cancel"), loc("Erase and Repair"));
    if (answer != 0)
        return;
    // The mode has to change before initLocalString() runs, since the title is chosen from it; a
    // later failure page and Back read it as well.
    module->setIsDeepRepair(true);
    setDisplayView(fixingView);
    initLocalString();
    fixingNoteLabel->hide();
    // The bar still holds the value of the failed run, and the count adds to whatever the bar
    // shows. Without this reset the new run would start from the old position.
    updateProgressPercent(0);
    startFixFunction(true);
}

// Begins a run and returns at once. It is used for the first run and again for Deep Repair, when
// m_run is replaced.
void FixSystemViewController::startFixFunction(bool deep)
{
    RepairSystemViewController *module = mainController();
    setModuleButtonsEnabled(false);
    m_duration = 0.05;
    startCountCheckAndUnzipPercent();
    const IOSDevicePtr device = module ? module->device() : IOSDevicePtr();
    // Device and firmware details are read here on the GUI thread and handed over when the run is
    // built. Without a module or a device they are empty strings, and the run is started all the
    // same.
    m_run = std::make_shared<FixRun>(this, device ? device->identify() : QString(),
        device ? device->deviceType() : QString(), module ? module->firmwarePath() : QString(),
        module && module->isFirmwareImported());
    // The background task shares ownership of the run, so the object stays alive until start()
    // returns even if m_run is replaced or the controller goes away.
    const std::shared_ptr<FixRun> run = m_run;
    Dispatch::async([run, deep] { run->start(deep); });
}
