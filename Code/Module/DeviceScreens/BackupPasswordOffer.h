#pragma once

#include "EnterEncryptPasswordWinCtr.h"
#include "SetBackupPasswordWinCtr.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// The one offer, on every road that changes a device's backup password (the
// device scans, the chat-app backup), of what BackupPasswordMarker says is
// left changed on a device: first the removal of a scan's temporary
// password (typed from that scan's confirmation), then setting the user's own
// password again. The device is asked first and its answer settles the marks;
// a mark stays until the device says the password is as the user had it, or
// the user says to leave it off. "Not Now" asks again on the next sight of
// the device. GUI thread.
class BackupPasswordOffer : public QObject
{
    Q_OBJECT
public:
    explicit BackupPasswordOffer(QObject *parent = nullptr);
    ~BackupPasswordOffer() override;

    // Offers what the device's marks ask for; done runs once when nothing more
    // is asked (at once when a run is going on: that run offers it).
    void start(const IOSDevicePtr &device, QWidget *parentWindow, std::function<void()> done = {});
    bool isRunning() const { return m_running; }
    // The device went away: the open window ends, the marks stay.
    void deviceGone();

    // The open windows (tests, the owner).
    SetBackupPasswordWinCtr *setPasswordWinCtr() const { return m_setPasswordWinCtr; }
    EnterEncryptPasswordWinCtr *removalWinCtr() const { return m_removalWinCtr; }

    // What the marks leave on a device, said at quit; empty when nothing.
    static QString leftMessage(const QString &udid, const QString &deviceName);
    // At quit, after the running work was told to stop: waits (at most
    // waitMsecs, or until the user quits at once) while stillWorking answers
    // yes, so the work can put the device's password back; then offers what
    // the device's marks ask for while it is connected, and says what is left.
    static void settleBeforeQuit(const IOSDevicePtr &device, QWidget *parentWindow,
        const std::function<bool()> &stillWorking, int waitMsecs = 60000);
    // The offer running for a device, if any (one at a time a device).
    static BackupPasswordOffer *runningFor(const QString &udid);

Q_SIGNALS:
    void finished();

private:
    void offer(int encrypted);
    void offerRemoval();
    void offerSetBack();
    qint64 runMessage(const QString &text, qint64 icon, const QString &right, const QString &left = {});
    void finish();

    // The device the offer is about: registered under its UDID, it outlives that device's turn as current.
    IOSDevicePtr m_device;
    QPointer<QWidget> m_parentWindow;
    std::function<void()> m_done;
    bool m_running = false;
    bool m_gone = false;
    QPointer<SetBackupPasswordWinCtr> m_setPasswordWinCtr;
    QPointer<EnterEncryptPasswordWinCtr> m_removalWinCtr;
    // The message box that runs (a MessageWindowController).
    QPointer<WindowController> m_messageCtr;
};
