/*
 * Offers to put a device's backup password state back in order after a scan left it changed: first
 * removing a temporary password, then setting the user's own again. start() checks the device in
 * the background, offer() picks the step from the pending marks in BackupPasswordMarker, and the
 * accepted paths end in finish(), which runs the callback and emits finished(). A table shared by
 * all instances allows one running offer per device. deviceGone() closes whatever window is open
 * and lets the flow unwind. settleBeforeQuit() waits for or runs an offer at quit and then tells
 * what is still pending.
 */
#include "BackupPasswordOffer.h"

#include "EnterEncryptPasswordWinCtr.h"
#include "SetBackupPasswordWinCtr.h"

#include "AppUI/MessageWindowController.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "Handsetlink/IOSBackupManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QWidget>

#include <utility>

namespace {
// Running offers by UDID. The table has no lock, so it must be used from the GUI thread only; the
// background part of start() does not touch it. The QPointer values turn null when an offer is
// destroyed.
QHash<QString, QPointer<BackupPasswordOffer>> &running()
{
    static QHash<QString, QPointer<BackupPasswordOffer>> offers;
    return offers;
}
} // namespace

BackupPasswordOffer::BackupPasswordOffer(QObject *parent)
    : QObject(parent)
{ }

BackupPasswordOffer::~BackupPasswordOffer()
{
    // Removes the entry only if it is this offer's own, so destroying an offer whose start() was
    // refused cannot unregister another one. After finish() m_device is empty and there is nothing
    // left to remove.
    if (m_device && running().value(m_device->UDID()) == this)
        running().remove(m_device->UDID());
}

BackupPasswordOffer *BackupPasswordOffer::runningFor(const QString &udid)
{
    return running().value(udid);
}

void BackupPasswordOffer::start(const IOSDevicePtr &device, QWidget *parentWindow, std::function<void()> done)
{
    // A refused start calls done before returning and does not emit finished(). Callers must
    // therefore cope with done running inside start(), as settleBeforeQuit does with its flag.
    if (m_running || !device || device->deviceState() != DeviceStateNormal
        || !BackupPasswordMarker::anyPending(device->UDID()) || runningFor(device->UDID())) {
        if (done)
            done();
        return;
    }
    m_running = true;
    m_gone = false;
    m_device = device;
    m_parentWindow = parentWindow;
    m_done = std::move(done);
    // Registered before the background check begins, so a second start for the same device is
    // refused while the answer is still on its way.
    running().insert(device->UDID(), this);
    QPointer<BackupPasswordOffer> self(this);
    // The device is asked off the GUI thread.
    Dispatch::async([self, device] {
        const int encrypted = IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device);
        // Only a device still there answers for its marks.
        const bool there = device->deviceState() != DeviceStateNone;
        Dispatch::toMain(self, [self, encrypted, there] {
            // -1 stands for no usable answer. The state is read after the query, so a device that
            // vanished meanwhile cannot have its marks settled by a meaningless result.
            if (self)
                self->offer(there ? encrypted : -1);
        });
    });
}

void BackupPasswordOffer::offer(int encrypted)
{
    // Without an answer the marks are left as they are, so the offer can come up again another
    // time.
    if (m_gone || encrypted < 0) {
        finish();
        return;
    }
    const QString udid = m_device->UDID();
    // The marks are matched with the device's real state before they are read below. The temporary
    // password goes first: when both marks are pending, offerRemoval continues to offerSetBack
    // after a successful removal.
    BackupPasswordMarker::settle(udid, encrypted);
    if (BackupPasswordMarker::isPending(BackupPasswordMarker::TemporaryOn, udid))
        offerRemoval();
    else if (BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, udid))
        offerSetBack();
    else
        finish();
}

qint64 BackupPasswordOffer::runMessage(
    const QString &text, qint64 icon, const QString &right, const QString &left)
{
    MessageWindowController *box = left.isEmpty()
        ? MessageWindowController::messageBoxWithMessage(text, QString(), icon, right)
        : MessageWindowController::messageBoxWithMessage(text, QString(), icon, right, left);
    box->setParent(this);
    // Kept so that deviceGone can end the message while runModal is still blocking here.
    m_messageCtr = box;
    const qint64 code = box->runModal();
    box->deleteLater();
    return code;
}

void BackupPasswordOffer::offerRemoval()
{
    QPointer<BackupPasswordOffer> self(this);
    const qint64 answer = runMessage(
        NSLocalizedString(QStringLiteral(
            "An earlier scan set a temporary backup password on this device and could not remove it, so the "
            "device's backups are encrypted with it. To remove it, type the password that was shown when "
            "that scan began. \"Not Now\" leaves it on the device; you will be asked again the next time "
            "you connect the device.")),
        MessageIconQuestion, NSLocalizedString(QStringLiteral("Remove Password")),
        NSLocalizedString(QStringLiteral("Not Now")));
    // The message ran a nested event loop in which this offer may have been destroyed, so no
    // member may be touched before this check.
    if (!self)
        return;
    // Only the code 1 goes on to the removal window. The -1 that deviceGone ends the message with
    // finishes the offer just like a refusal, and the mark stays pending.
    if (answer != 1 || m_gone) {
        finish();
        return;
    }
    auto *window = new EnterEncryptPasswordWinCtr(this);
    window->setDevice(m_device);
    window->setRemovesTemporaryPassword(true);
    window->setRemovalNote(NSLocalizedString(
        QStringLiteral("Type the temporary password that was shown when that scan began.")));
    m_removalWinCtr = window;
    // Unlike the messages, the sheet reports through a callback, so offerRemoval returns while the
    // offer is still running. The callback deletes the window first, because that is needed even
    // when the offer itself no longer exists.
    window->beginSheet(m_parentWindow ? m_parentWindow->window() : nullptr, [self, window](int code) {
        window->deleteLater();
        if (!self)
            return;
        VXLog::shared()->writeData(
            QStringLiteral(">>> removing the temporary backup password ended with %1").arg(code));
        if (code == 0 && !self->m_gone) {
            self->runMessage(NSLocalizedString(QStringLiteral(
                                 "The temporary backup password was removed from your device.")),
                MessageIconSuccess, NSLocalizedString(QStringLiteral("OK")));
            // The success message ran an event loop too, hence the second look at self. When the
            // user's password is also off, offerSetBack takes over and calls finish() itself,
            // which is why this path returns early.
            if (self
                && BackupPasswordMarker::isPending(
                    BackupPasswordMarker::UserPasswordOff, self->m_device->UDID())) {
                self->offerSetBack();
                return;
            }
        }
        if (self)
            self->finish();
    });
}

void BackupPasswordOffer::offerSetBack()
{
    auto *window = new SetBackupPasswordWinCtr(this);
    window->setDevice(m_device);
    m_setPasswordWinCtr = window;
    QPointer<BackupPasswordOffer> self(this);
    const int code = window->runModal();
    window->deleteLater();
    if (!self)
        return;
    VXLog::shared()->writeData(
        QStringLiteral(">>> setting the backup password again ended with %1").arg(code));
    // Code 0 counts as success only while the device is still there; with m_gone set it gets the
    // disconnected message, as does -4, the code deviceGone closes the window with. Other codes
    // end the offer without a message.
    if (code == 0 && !m_gone) {
        runMessage(NSLocalizedString(QStringLiteral("The backup password is set on your device again.")),
            MessageIconSuccess, NSLocalizedString(QStringLiteral("OK")));
    } else if (code == -4 || m_gone) {
        // The mark stays: the next sight of the device offers it again.
        runMessage(NSLocalizedString(QStringLiteral(
                       "The device was disconnected, so its backup password was not set again and is still "
                       "off. Connect the device again: you will be offered to set it as soon as this "
                       "application sees the device (in \"Recover Data from iOS Devices\" or the chat-app "
                       "backup).")),
            MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
    }
    if (self)
        finish();
}

void BackupPasswordOffer::finish()
{
    // Makes a repeated call harmless: done and finished() come at most once for each accepted
    // start.
    if (!m_running)
        return;
    m_running = false;
    // Must come before m_device is reset, since the UDID is the key of the entry.
    if (m_device)
        running().remove(m_device->UDID());
    m_device.reset();
    // m_done is emptied before the call, and the running state is already cleared, so the callback
    // finds the offer idle.
    if (std::function<void()> done = std::exchange(m_done, nullptr))
        done();
    Q_EMIT finished();
}

void BackupPasswordOffer::deviceGone()
{
    // Set before the windows are closed, because the code that resumes after them reads it. If the
    // background check is still running there is no window yet, and offer() ends the flow on this
    // flag alone.
    m_gone = true;
    if (WindowController *box = m_messageCtr)
        box->endModal(-1);
    if (EnterEncryptPasswordWinCtr *window = m_removalWinCtr)
        window->closeWithCode(-4);
    if (SetBackupPasswordWinCtr *window = m_setPasswordWinCtr)
        window->closeWithCode(-4);
}

QString BackupPasswordOffer::leftMessage(const QString &udid, const QString &deviceName)
{
    // Gives an empty string when nothing is pending, which settleBeforeQuit takes as nothing to
    // say. With both marks pending the two paragraphs are separated by a blank line.
    QStringList lines;
    if (BackupPasswordMarker::isPending(BackupPasswordMarker::TemporaryOn, udid)) {
        lines << NSLocalizedString(
            QStringLiteral(
                "The temporary backup password could not be removed from \"%1\", so its backups stay "
                "encrypted with it. Connect the device the next time you open this application to remove "
                "it; you need the password that was shown when the scan began."))
                     .arg(deviceName);
    }
    if (BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, udid)) {
        lines << NSLocalizedString(
            QStringLiteral(
                "The backup password of \"%1\" is still off, so its backups are not protected. Connect "
                "the device the next time you open this application to set it again."))
                     .arg(deviceName);
    }
    return lines.join(QStringLiteral("\n\n"));
}

void BackupPasswordOffer::settleBeforeQuit(const IOSDevicePtr &device, QWidget *parentWindow,
    const std::function<bool()> &stillWorking, int waitMsecs)
{
    if (!device)
        return;
    const QString udid = device->UDID();
    QElapsedTimer waited;
    waited.start();
    // The wait ends as soon as the work is done or the time is up: with waitMsecs at 5000, work
    // still going after 5 seconds no longer holds up the quit. Without a stillWorking function
    // there is no wait at all.
    const auto working = [&stillWorking, &waited, waitMsecs] {
        return stillWorking && stillWorking() && waited.elapsed() < waitMsecs;
    };
    if (working()) {
        MessageWindowController::showMessageWhile(
            NSLocalizedString(QStringLiteral(
                "Stopping and putting your device's backup password back as it was before quitting...")),
            QString(), MessageIconExclamation, NSLocalizedString(QStringLiteral("Quit Now")), QString(),
            working);
    }
    // An offer a screen already runs for the device is waited for; else one runs here.
    if (BackupPasswordOffer *other = runningFor(udid)) {
        QEventLoop loop;
        QObject::connect(other, &BackupPasswordOffer::finished, &loop, &QEventLoop::quit);
        // An offer destroyed before it finishes does not emit finished(), so its destruction must
        // end the loop too; otherwise quitting would hang here.
        QObject::connect(other, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    } else if (device->deviceState() == DeviceStateNormal && BackupPasswordMarker::anyPending(udid)) {
        // The offer lives on the stack, so the loop below has to keep this scope alive until done
        // has run.
        BackupPasswordOffer offer;
        QEventLoop loop;
        bool finished = false;
        offer.start(device, parentWindow, [&finished, &loop] {
            finished = true;
            loop.quit();
        });
        // If start() refuses, done has already run, and a quit() sent before exec() has no effect.
        // Entering the loop then would wait forever.
        if (!finished)
            loop.exec();
    }
    // Read only after the offer has ended, so the message covers just what is still pending, for
    // example after the user chose "Not Now".
    const QString left = leftMessage(udid, device->deviceName());
    if (!left.isEmpty())
        MessageWindowController::showMessage(
            left, QString(), MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
}
