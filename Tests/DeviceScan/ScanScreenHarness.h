#pragma once

#include "DeviceScanFixture.h"
#include "WindowWatch.h"

#include "Device/BackupData.h"
#include "Device/DeviceAnalyViewCtrEx.h"
#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataSelectViewController.h"
#include "Results/KPMBaseDataSelectViewController.h"
#include "Controls/KPMImageCheckBox.h"
#include "Controls/KUILinkTextField.h"
#include "DataManager/DataParser.h"

#include "Foundation/Clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// The device scan page hosted as the device module hosts it: the page with its
// button area below, and the results screen the flow asks for in front of it.
class ScanPageHost : public QObject, public DeviceAnalyViewDelegate, public DataDisplayViewDelegate
{
public:
    ScanPageHost()
    {
        window.resize(1000, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&pages);
        auto *scanPage = new QWidget;
        auto *scanLayout = new QVBoxLayout(scanPage);
        scanLayout->setContentsMargins(0, 0, 0, 0);
        scanLayout->addWidget(screen.view(), 1);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(20, 8, 20, 10);
        bar->addStretch(1);
        bar->addWidget(screen.rightBottomView());
        scanLayout->addLayout(bar);
        pages.addWidget(scanPage);
        screen.setDelegate(this);
    }
    // The results screen reads the page's flow: it goes first.
    ~ScanPageHost() override { delete results; }

    // DeviceAnalyViewDelegate
    void backupDataDidStarted(DeviceAnalyViewCtrEx *) override { ++started; }
    void backupDataDidFinished(DeviceAnalyViewCtrEx *, qint32 result) override { finished.append(result); }
    void backupDataPrepareForBackupData(DeviceAnalyViewCtrEx *, BackupData *flow) override
    {
        if (results) {
            pages.removeWidget(results->view());
            delete results;
        }
        results = new DataDisplayViewController(this, this);
        results->setBackupData(flow);
        results->setDataParser(flow->dataParser());
        flow->dataParser()->setDelegate(results, results);
        results->setupDataParser(BackupCategory(flow->dataParser()->selectedCategory()));
        pages.addWidget(results->view());
    }
    void backupDataShowDataDisplay(DeviceAnalyViewCtrEx *, DataParser *) override
    {
        ++shows;
        pages.setCurrentWidget(results->view());
    }
    // DataDisplayViewDelegate
    void backToPreviousPage() override { pages.setCurrentIndex(0); }
    void backToHomePage() override { }
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceDevice; }
    void parsingEnd() override { ++parseEnds; }

    bool resultsInFront() const { return results && pages.currentWidget() == results->view(); }

    QWidget window;
    QStackedWidget pages;
    DeviceAnalyViewCtrEx screen;
    DataDisplayViewController *results = nullptr;
    int started = 0;
    int shows = 0;
    int parseEnds = 0;
    QList<qint32> finished;
};

// Screen timers run at once (a few milliseconds), in order.
class QuickScreenClock : public Clock
{
public:
    void after(int msecs, QObject *context, std::function<void()> action) override
    {
        Clock::after(qMin(msecs, 5), context, std::move(action));
    }
};

inline void clickButton(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Sets the choice screen's tiles as a user would, so that exactly the
// categories wanted are chosen (1: every tile).
inline void chooseCategories(DataSelectViewController *choice, quint32 wanted)
{
    for (KPMBaseDataSelectViewController *panel : choice->panels()) {
        for (KPMImageCheckBox *tile : panel->showButtonViewArray()) {
            const quint32 bits = quint32(tile->backupCategory());
            const bool want = wanted == 1 || (bits & wanted) == bits;
            if ((tile->state() == 1) != want)
                clickButton(tile);
        }
    }
}

// A device clock that lets every step through at once until held; a held
// sleeper counts itself, and is let go by release() or its stop flag.
class StepClock : public Clock
{
public:
    void sleepFor(int, const std::atomic<bool> *stop) override
    {
        if (!hold.load())
            return;
        const int n = ++blocked;
        while (hold.load() && released.load() < n && !(stop && stop->load()))
            QThread::msleep(1);
    }
    void release() { released.store(blocked.load()); }
    std::atomic<bool> hold {false};
    std::atomic<int> blocked {0};
    std::atomic<int> released {0};
};

// Answers the windows of a scan as a user would, from a timer (the windows
// run modally): Continue in the confirmation (noting the temporary password
// it shows), the user's backup password where it is asked, the same password
// twice when he is offered to set it again, and the named button of every
// message box (noting its text). When holdAt answers yes while the device
// is held in a step, atHold runs once (Stop, unplug) and the device is let go;
// a device of the real backend is not held: atHold runs once the flow is in
// that step.
class ScanAutopilot : public QObject
{
public:
    explicit ScanAutopilot(StepClock *clock)
        : m_clock(clock)
    {
        connect(&m_timer, &QTimer::timeout, this, &ScanAutopilot::tick);
        m_timer.start(2);
    }
    QString userPassword;
    QString confirmationAnswer = QStringLiteral("leftButton");
    QString messageAnswer = QStringLiteral("rightButton");
    bool setPasswordBack = true;
    // The button clicked in the set-back window instead ("leaveOffButton").
    QString setBackButton;
    // Removal windows get the temporary password even when userPassword is set.
    bool removesTemporary = false;
    std::function<bool()> holdAt;
    std::function<void()> atHold;
    QStringList messages;
    // Runs on every window before it is answered (screenshots).
    std::function<void(QWidget *)> beforeAnswer;
    QString temporaryPassword;
    int confirmations = 0;
    int passwordSheets = 0;
    int setBackWindows = 0;
    bool reached = false;

private:
    void tick()
    {
        if (holdAt && !reached && TestDeviceBackend::isReal()) {
            // The device works in its own process: the step is acted on
            // while the flow is in it.
            if (holdAt()) {
                reached = true;
                if (atHold)
                    atHold();
            }
        } else if (m_clock && holdAt && !reached) {
            m_clock->hold = true;
            if (m_clock->blocked.load() > m_clock->released.load()) {
                if (holdAt()) {
                    reached = true;
                    if (atHold)
                        atHold();
                    m_clock->hold = false;
                    m_clock->release();
                } else {
                    m_clock->release();
                }
            }
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->property("autopilotDone").toBool())
                continue;
            const QString name = w->objectName();
            if (name == QLatin1String("EncryptBackupWindowController")) {
                const QString text = w->findChild<QLabel *>(QStringLiteral("messageField"))->text();
                const QRegularExpression re(QStringLiteral(">([A-Za-z0-9]{16}) \\("));
                temporaryPassword = re.match(text).captured(1);
                ++confirmations;
                answer(w, confirmationAnswer);
            } else if (name == QLatin1String("EnterEncryptPasswordWinCtr")
                || name == QLatin1String("PasswordValidationWindowController")) {
                ++passwordSheets;
                auto *entry = w->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
                const bool removal = name == QLatin1String("EnterEncryptPasswordWinCtr")
                    && !temporaryPassword.isEmpty() && (userPassword.isEmpty() || removesTemporary);
                QTest::keyClicks(entry, removal ? temporaryPassword : userPassword);
                answer(w, QStringLiteral("encrytPasswordBtn"));
            } else if (name == QLatin1String("SetBackupPasswordWinCtr")) {
                ++setBackWindows;
                if (!setBackButton.isEmpty()) {
                    answer(w, setBackButton);
                } else if (setPasswordBack) {
                    QTest::keyClicks(
                        w->findChild<QLineEdit *>(QStringLiteral("passwordEnter")), userPassword);
                    QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("confirmEnter")), userPassword);
                    answer(w, QStringLiteral("setButton"));
                } else {
                    answer(w, QStringLiteral("laterButton"));
                }
            } else if (name == QLatin1String("MessageWindowController")) {
                if (auto *field = w->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                    messages << field->stringValue();
                answer(w, messageAnswer);
            }
        }
    }
    void answer(QWidget *window, const QString &button)
    {
        window->setProperty("autopilotDone", true);
        if (beforeAnswer)
            beforeAnswer(window);
        QPointer<QWidget> target = window;
        // Clicked from the event loop, after the window's own run began.
        QTimer::singleShot(5, this, [target, button] {
            if (!target)
                return;
            auto *b = target->findChild<QAbstractButton *>(button);
            if (b && !b->isVisible())
                b = target->findChild<QAbstractButton *>(QStringLiteral("rightButton"));
            if (b)
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
            else if (auto *dialog = qobject_cast<QDialog *>(target.data()))
                dialog->reject();
        });
    }

    StepClock *m_clock;
    QTimer m_timer;
};
