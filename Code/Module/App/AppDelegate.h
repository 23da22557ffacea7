#pragma once

#include "UpdateManager.h"

#include "CrashReporter/CrashReporter.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class MainWindowCtr;

// The application's start-up, network-back handling, crash-report
// attachment, and the close and quit decisions.
class AppDelegate : public QObject, public CrashReporterDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    MainWindowCtr *mainCtr() const { return m_mainCtr; }
    // Also makes this delegate answer the main window's close question.
    void setMainCtr(MainWindowCtr *mainCtr);

    // Application callbacks, in the order the application calls them.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Addresses and files that no program could open are told to the user
    // in a box (part of applicationWillFinishLaunching).
    static void installOpenFailureNotice();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Yes: quit now.
    bool applicationShouldTerminate();
    // Runs once, however the application ends.
    void applicationWillTerminate();
    // A quit request (the menu's Quit): asks, then ends the event loop.
    void terminate();

    // Window callbacks of the main window.
    bool windowShouldClose();
    QRect windowWillPositionSheet(const QRect &rect) const;
    void windowWillMiniaturize();
    void windowDidDeminiaturize();

    // Start-up steps.
    void setGALogManager();
    void initApplicationGALog();
    void setupApplicationGALog();
    void _GAStart();
    void _GAClose();
    QString gaForFreeSpace();
    static QString gaForFreeSpace(qint64 freeBytes);
    void setupUpdateJsonDeviceInfo();
    void reachabilityChanged(bool reachable);
    void updateDeviceInfoAlert();
    void firstRun();
    void checkUpdateWhenLaunch();
    void copyiCloudLog();
    // The copy itself: sourceFolder to "<logFolder>/iCloudLog", replacing an
    // older copy. False (after a log line) when it failed.
    static bool copyiCloudLogFolder(const QString &sourceFolder, const QString &logFolder);

    // CrashReporterDelegate: the log folder zipped as "Log.zip".
    QList<CrashReportAttachment> attachmentsForCrashReport() override;

    bool isTermiate() const { return m_isTermiate; }
    bool isStart() const { return m_isStart; }
    bool showDeviceInfoAlert() const { return m_showDeviceInfoAlert; }
    bool isDeviceListenerStarted() const { return m_deviceListenerStarted; }
    // The launch's silent update check (null before it ran).
    UpdateManager *updateManager() const { return m_updateManager; }

    // The device-model notice (default: the modal message box). Tests
    // record instead.
    using NoticePresenter = std::function<void(const QString &message)>;
    void setNoticePresenter(NoticePresenter presenter) { m_noticePresenter = std::move(presenter); }

Q_SIGNALS:
    void deviceListenerStarted();
    void systemInfoSent();
    void iCloudLogCopied(bool ok);
    void deviceInfoTableUpdated();

private:
    QPointer<MainWindowCtr> m_mainCtr;
    QPointer<UpdateManager> m_updateManager;
    NoticePresenter m_noticePresenter;
    bool m_isTermiate = false;
    bool m_isStart = false;
    bool m_showDeviceInfoAlert = false;
    bool m_gaInitialized = false;
    bool m_deviceListenerStarted = false;
    bool m_terminated = false;
    bool m_networkObserved = false;
};
