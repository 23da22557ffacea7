// Draws the recover-to-device windows as a user sees them:
//   bench_restore_sheets --screenshots DIR
// saves restore-contacts.png (a contact restore under way),
// restore-messages.png (a message restore under way),
// restore-messages-done.png (its outcome) and find-my-iphone.png.

#include "Results/FindMyiPhoneTipWin.h"
#include "Results/RestoreContactToDeviceWinCtr.h"
#include "Results/RestoreSMSToDeviceWinCtr.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QTextStream>

namespace {

// Feeds made-up progress values into the recover windows and writes a picture of each stage to
// disk. main() brings a window into the wanted state first and then hands it to save(), which
// shows, grabs and hides it. Two pictures come from the same messages object, so the running stage
// has to be saved before setFinished() changes it. The exit status is 0 only when every picture
// was written.
bool save(QDialog *window, const QString &path)
{
    window->show();
    // Lets the events that showing the window has queued run before the picture is taken.
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    QTextStream(stdout) << (ok ? "Saved " : "Could not save ") << path << Qt::endl;
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Resources linked in from a static library are not registered without this call.
    Q_INIT_RESOURCE(kovamir_resources);
    QCommandLineParser parser;
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOption(shots);
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(shots)) {
        // showHelp() ends the process, so the lines below can count on a folder.
        parser.showHelp(1);
    }
    const QDir dir(parser.value(shots));
    QDir().mkpath(dir.path());
    bool ok = true;

    RestoreContactToDeviceWinCtr contacts;
    contacts.window();
    contacts.updateProgress(62.5f);
    QApplication::processEvents();
    // The &= still runs save() after an earlier failure, so one bad picture does not stop the
    // rest.
    ok &= save(contacts.window(), dir.filePath(QStringLiteral("restore-contacts.png")));

    RestoreSMSToDeviceWinCtr messages;
    messages.window();
    messages.updateProgress(46.3f);
    ok &= save(messages.window(), dir.filePath(QStringLiteral("restore-messages.png")));
    messages.setFinished();
    ok &= save(messages.window(), dir.filePath(QStringLiteral("restore-messages-done.png")));

    FindMyiPhoneTipWin findMy;
    findMy.window()->adjustSize();
    ok &= save(findMy.window(), dir.filePath(QStringLiteral("find-my-iphone.png")));
    return ok ? 0 : 1;
}
