// Recover to Mac on a scanned fixture backup: how long the export of every
// found item takes, and screenshots of the export window.
//   bench_recover_to_mac [--messages N] [--photos N]
//   bench_recover_to_mac --screenshots DIR
// saves recover-exporting.png (the export window half-way),
// recover-sheet-done.png (the window at its end) and recover-finished.png
// (the message that follows).
#include "BackupFixture.h"
#include "SampleBackup.h"

#include "Results/DataDisplayViewController.h"
#include "Results/DataRecoveryWindowController.h"
#include "Results/LeftDataViewController.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSNoteModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

// Scans a generated backup through the results screen and then exports what it found, either
// against the clock or held half-way for pictures. scan() has to finish before the export starts,
// because it waits for the parse to end and then selects the items. The folder panel and the
// message box are answered by polling timers that must be armed before the call that opens them.
// Meanwhile waitFor() turns the event loop until a flag set by a callback, the Owner or HeldNotes
// comes true.
class Owner : public QObject, public DataDisplayViewDelegate
{
public:
    void backToPreviousPage() override { }
    void backToHomePage() override { }
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceITunes; }
    // Sets the flag that scan() waits on. It is never set back, so an Owner serves one scan; a
    // second would seem finished at once.
    void parsingEnd() override { ended = true; }
    bool ended = false;
};

// Holds its export at the given item until released, so the window can be
// seen half-way.
class HeldNotes : public IOSNoteModel
{
public:
    // Wraps the caller's progress handler and leaves the export itself to the base class. The
    // wrapper blocks the thread that reports progress, so that must not be the GUI thread: the
    // release comes from screenshots(), which has to keep running there.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override
    {
        IOSNoteModel::exportToLocal(
            path, type,
            [this, progressHandler](qint64 amount, qint64 total) {
                // Equality makes the hold happen once. With holdAt at 30 the 30th report waits
                // here before it is passed on, so the handler has seen 29; with holdAt at 0
                // nothing is held, as calls is already 1 at the first test.
                if (++calls == holdAt) {
                    // Raised before the thread blocks, because screenshots() waits for it before
                    // it takes the picture and releases the gate.
                    held = true;
                    gate.acquire();
                }
                return progressHandler(amount, total);
            },
            completionHandler);
    }
    int holdAt = 0;
    int calls = 0;
    std::atomic<bool> held {false};
    QSemaphore gate;
};

// Turns the event loop instead of sleeping, so timers, repaints and callbacks queued to this
// thread still run. It gives up after 60 s and returns nothing; main() then still finds result at
// -1 and ends with 1.
void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The screen with a window drawn on it where a sheet or box opens.
QImage composite(QWidget *screen, QWidget *window, bool sheet)
{
    QImage image = screen->grab().toImage();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
    const QPixmap front = window->grab();
    const int x = (image.width() - front.width()) / 2;
    // A sheet hangs from the top edge, a box sits in the middle: on a 1000 x 523 screen a 400 x
    // 200 window lands at x 300 and y 0 or 161.
    const int y = sheet ? 0 : (image.height() - front.height()) / 2;
    painter.setPen(QColor(0, 0, 0, 60));
    // Lies one pixel outside the window, so the pixmap drawn next does not cover it. For a sheet
    // the top line falls at y -1, off the image.
    painter.drawRect(QRect(x - 1, y - 1, front.width() + 1, front.height() + 1));
    painter.drawPixmap(x, y, front);
    return image;
}

void chooseFolderWhenAsked(const QString &folder)
{
    // Polls, because the panel need not exist yet when this is called, and a timer also fires
    // inside a dialog's own event loop. It has no parent and deletes itself once a panel is found.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, folder] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *panel = qobject_cast<QFileDialog *>(w);
            if (!panel || !panel->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            panel->selectFile(folder);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(panel, "accept");
            return;
        }
    });
    timer->start();
}

// Saves the message box over the screen, then closes it.
void shootMessageBox(QWidget *screen, const QString &file, bool *saved)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, screen, file, saved] {
        // The test for messageField passes over other modal windows and leaves the timer running
        // until the message box comes.
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            return;
        timer->stop();
        timer->deleteLater();
        *saved = composite(screen, box, false).save(file);
        // Clicked after the picture is taken, since the click closes the box. A failed save leaves
        // the flag false, and the caller then waits out its 60 s and returns 1.
        if (auto *ok = box->findChild<QKColorButton *>(QStringLiteral("rightButton")))
            ok->click();
    });
    timer->start();
}

void scan(DataDisplayViewController &screen, Owner &owner, const QString &backup)
{
    // The results screen's size in the main window of the default size.
    screen.view()->resize(1000, 560 - 37);
    screen.view()->show();
    screen.startParseWithBackupPath(backup);
    waitFor([&owner] { return owner.ended; });
    screen.leftDataViewController()->selectAllCheckBox()->click();
}

int screenshots(const QString &dir)
{
    Workspace::setRecorderForTesting([](const QString &, const QString &) { return true; });
    QTemporaryDir box;
    BackupFixture fixture(box.path() + QStringLiteral("/backup"), QStringLiteral("17.4"));
    SampleBackup::addContacts(fixture, 412);
    SampleBackup::addMessages(fixture, 3862, 57);
    SampleBackup::addCalls(fixture, 940);
    SampleBackup::addPhotos(fixture, 260);
    fixture.write();
    Owner owner;
    DataDisplayViewController screen(&owner, nullptr);
    scan(screen, owner, fixture.folder());

    // The found models, with notes in front that pause half-way.
    HeldNotes notes;
    IOSItemList items;
    for (int i = 0; i < 40; ++i) {
        // Each with a scanned page of 300 kB, so the notes weigh like the photos.
        const QString scan = box.filePath(QStringLiteral("scan%1.pdf").arg(i));
        QFile file(scan);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(300'000, 'p'));
        file.close();
        auto attachment = std::make_shared<IOSAttachmentItem>();
        attachment->setLocalPath(scan);
        attachment->setType(4);
        auto note = std::make_shared<IOSNoteItem>();
        note->setTitle(QStringLiteral("Note %1").arg(i + 1));
        note->setContents({QStringLiteral("Shopping list and plans"), attachment});
        // The select-all click in scan() came before these notes were made, so each one is
        // selected here.
        note->setSelected(1);
        items.append(note);
    }
    notes.setItems(items);
    notes.holdAt = 30;
    QList<IOSBaseModel *> models {&notes};
    // The list holds plain pointers to notes and to the screen's models, so both must live until
    // the export is done.
    models.append(screen.dataManager()->dataModels());

    DataRecoveryWindowController driver;
    driver.setDelegate(&screen);
    bool done = false;
    chooseFolderWhenAsked(box.path());
    driver.recoverToComputer(models, [&done](bool, bool, qint64, const QString &) { done = true; });
    waitFor([&notes] { return notes.held.load(); });
    // Let the held amount reach the window.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    driver.progressManager()->reportNow();
    QApplication::processEvents();
    const bool exporting = composite(screen.view(), driver.window(), true)
                               .save(dir + QStringLiteral("/recover-exporting.png"));
    // One permit is enough, as the model blocks once. Released any earlier, the export could run
    // on before the half-way picture is taken.
    notes.gate.release();
    waitFor([&done] { return done; });
    const bool sheetDone = composite(screen.view(), driver.window(), true)
                               .save(dir + QStringLiteral("/recover-sheet-done.png"));

    // The screen's own export, to its message.
    bool finished = false;
    chooseFolderWhenAsked(box.path());
    shootMessageBox(screen.view(), dir + QStringLiteral("/recover-finished.png"), &finished);
    screen.clickRecoverToComputerAction();
    waitFor([&finished] { return finished; });
    return exporting && sheetDone && finished ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Recover to Mac of a scanned fixture backup."));
    parser.addHelpOption();
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages."),
        QStringLiteral("n"), QStringLiteral("50000"));
    const QCommandLineOption photos(
        QStringLiteral("photos"), QStringLiteral("Photos."), QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOptions({messages, photos, shots});
    parser.process(app);
    if (parser.isSet(shots))
        return screenshots(parser.value(shots));

    Workspace::setRecorderForTesting([](const QString &, const QString &) { return true; });
    QTextStream out(stdout);
    QTemporaryDir box;
    BackupFixture fixture(box.path() + QStringLiteral("/backup"));
    SampleBackup::addContacts(fixture, 2000);
    SampleBackup::addMessages(fixture, parser.value(messages).toInt(), 500);
    SampleBackup::addPhotos(fixture, parser.value(photos).toInt());
    fixture.write();
    Owner owner;
    DataDisplayViewController screen(&owner, nullptr);
    scan(screen, owner, fixture.folder());

    DataRecoveryWindowController driver;
    driver.setDelegate(&screen);
    bool done = false;
    qint64 result = -1;
    chooseFolderWhenAsked(box.path());
    QElapsedTimer clock;
    // Started before the folder panel opens, so the time includes the panel and the short polling
    // for it.
    clock.start();
    driver.recoverToComputer(screen.dataManager()->dataModels(), [&](bool, bool, qint64 r, const QString &) {
        result = r;
        done = true;
    });
    waitFor([&done] { return done; });
    out << "export of " << screen.total() << " items: " << clock.elapsed() / 1000.0 << " s, result " << result
        << "\n";
    return result == 2 ? 0 : 1;
}
