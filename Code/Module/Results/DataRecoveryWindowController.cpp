/*
 * Exports the selected results to a new folder and shows the progress in a sheet. Control goes
 * from the folder panel to a size estimate and write probe on a worker queue, back to the GUI
 * thread for the space test and the folder, then to the export on the same queue and at last to
 * the completion handler. The worker answers by posting to the GUI thread, while a shared atomic
 * flag carries a cancel to it. It reads the models through plain pointers, so stopAndWait() must
 * run before they are deleted.
 */
#include "DataRecoveryWindowController.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/DataSourceEvents.h"
#include "DataManager/ExportPath.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/IOSDataOperation.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/SafeFile.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace {

// The folder the last export was made in.
const QString kLastExportFolderKey = QStringLiteral("LastExportFolder");

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

const QColor kTextColor(17, 17, 17);

} // namespace

DataRecoveryWindowController::DataRecoveryWindowController(QObject *parent)
    : WindowController(parent)
{
    // Deleted on the GUI thread whoever lets it go last.
    m_progressManager = std::shared_ptr<ProgressManager>(new ProgressManager, [](ProgressManager *m) {
        // The delegate is cleared before the stop, so that nothing the manager does from here on
        // reports to a controller that may be gone.
        m->setDelegate(nullptr);
        m->stop();
        m->deleteLater();
    });
    m_progressManager->setShowRemainingTime(false);
    m_progressManager->setDelegate(this);
}

DataRecoveryWindowController::~DataRecoveryWindowController()
{
    // A worker still running stops at its next progress report; it reads
    // the models, so it is waited for.
    stopAndWait();
    // The manager is held by a shared pointer and may outlive this object, so it must forget the
    // delegate here and not rely on its own deletion.
    m_progressManager->setDelegate(nullptr);
    m_progressManager->stop();
}

// The window the panel and the sheet are attached to. It is null when the delegate is gone, and
// openPanel() then falls back to an application-modal panel.
QWidget *DataRecoveryWindowController::mainWindow() const
{
    auto *delegate = m_delegate.get();
    return delegate ? delegate->mainWindow() : nullptr;
}

// The models are owned elsewhere and held weakly, so those deleted since the export began are left
// out. The result can be shorter than the list that was exported.
QList<IOSBaseModel *> DataRecoveryWindowController::recvModelsArr() const
{
    QList<IOSBaseModel *> models;
    for (const QPointer<IOSBaseModel> &model : m_recvModelsArr) {
        if (model)
            models.append(model.data());
    }
    return models;
}

// ------------------------------------------------------------------ window

QDialog *DataRecoveryWindowController::loadWindow()
{
    auto *window = new QDialog;
    window->setObjectName(QStringLiteral("DataRecoveryWindow"));
    window->setWindowTitle(loc("Recover to Mac"));
    window->setFixedSize(480, 188);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(0);
    m_titleLabel = new QLabel(window);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(FontManager::fontWithSize(16, 2));
    m_titleLabel->setStyleSheet(QStringLiteral("color: #111111"));
    m_radioLabel = new QLabel(window);
    m_radioLabel->setObjectName(QStringLiteral("radioLabel"));
    // Rich text, because setPercentageText() puts two colours into this one label. The other
    // labels show plain text, so markup in a translation is not interpreted there.
    m_radioLabel->setTextFormat(Qt::RichText);
    m_radioLabel->setFont(FontManager::fontWithSize(13, 0));
    m_progressBar = new VXProgress(window);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFixedHeight(8);
    m_numberProgressLabel = new QLabel(window);
    m_numberProgressLabel->setObjectName(QStringLiteral("numberProgressLabel"));
    m_numberProgressLabel->setTextFormat(Qt::PlainText);
    m_numberProgressLabel->setFont(FontManager::fontWithSize(12, 0));
    m_numberProgressLabel->setStyleSheet(QStringLiteral("color: #909191"));
    m_cancelButton = new QKColorButton(window);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedSize(120, 34);

    layout->addWidget(m_titleLabel);
    layout->addSpacing(14);
    layout->addWidget(m_radioLabel);
    layout->addSpacing(8);
    layout->addWidget(m_progressBar);
    layout->addSpacing(8);
    layout->addWidget(m_numberProgressLabel);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    connect(
        m_cancelButton, &QAbstractButton::clicked, this, &DataRecoveryWindowController::clickCancelAction);
    return window;
}

void DataRecoveryWindowController::windowDidLoad()
{
    setup();
}

// Both texts are escaped because the label reads HTML. All four values go into one arg() call,
// which replaces the markers in a single pass; with chained calls a percent sign in an inserted
// text could be taken for a marker.
void DataRecoveryWindowController::setPercentageText(
    const QString &separator, const QString &percentage, const QColor &percentageColor)
{
    m_radioLabel->setText(
        QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
            .arg(kTextColor.name(), QString(loc("Exporting") + separator).toHtmlEscaped(),
                percentageColor.name(), percentage.toHtmlEscaped()));
}

// Puts the window back to its state before an export. It runs when the window loads and again at
// each start, since the same window serves later exports; before the window is loaded the labels
// do not exist, hence the test.
void DataRecoveryWindowController::setup()
{
    if (!isWindowLoaded())
        return;
    m_shownProgress = 0;
    m_titleLabel->setText(loc("Recover to Mac"));
    m_progressBar->setBackgroundColor(ColorManager::progressBackgroundColor());
    m_progressBar->setProgressColor(ColorManager::themeColor());
    m_progressBar->setCornerRadius(4);
    m_progressBar->setMinValue(0);
    // The bar works in fractions from 0 to 1, the same scale as updateProgress() uses.
    m_progressBar->setMaxValue(1);
    m_progressBar->setProgressValue(0);
    m_cancelButton->setText(loc("Cancel"));
    m_cancelButton->setEnabled(true);
    GlobalFunction::setDefaultColorBtn(m_cancelButton);
    setPercentageText(QStringLiteral(":"), QString::asprintf("%.2f%%", 0.0), kTextColor);
    m_numberProgressLabel->setText(loc("Process: calculating…"));
}

// ------------------------------------------------------------- the start

void DataRecoveryWindowController::recoverToComputer(
    const QList<IOSBaseModel *> &models, CompletedHandler handler)
{
    // Called for its effect: the window has to be loaded before setup(), which otherwise returns
    // without doing anything.
    window();
    setup();
    m_recvModelsArr.clear();
    m_incompleteTypes.clear();
    m_finished = false;
    m_exportPath.clear();
    // Clears a cancel left from an earlier run. The flag is shared with the worker, which would
    // otherwise stop before its first model.
    m_cancel->store(false);
    // Kept until finishRecover() takes it. If the panel is cancelled or a check fails before the
    // export, the handler is not called.
    m_completedhandler = std::move(handler);
    // Weak pointers, since the results can be closed and their models deleted while the folder
    // panel is open.
    QList<QPointer<IOSBaseModel>> handed;
    for (IOSBaseModel *model : models)
        handed.append(model);
    m_progressManager->start();
    openPanel([this, handed](const QString &chosen) { estimateAndRecover(handed, chosen); });
}

// Runs in two halves: the worker measures the models and probes the folder, then the GUI thread
// decides on the answers, creates the folder and starts the export. Messages and widgets belong to
// the second half only.
void DataRecoveryWindowController::estimateAndRecover(
    const QList<QPointer<IOSBaseModel>> &handed, const QString &chosen)
{
    QList<IOSBaseModel *> all;
    QList<QPointer<IOSBaseModel>> alive;
    for (const QPointer<IOSBaseModel> &model : handed) {
        // A model that went away while the panel was open is just left out. One that goes during
        // the estimate ends the export, as tested further down.
        if (model) {
            all.append(model.data());
            alive.append(model);
        }
    }
    // Each estimate is made once, on the export worker (it reads the size of
    // every selected file): it decides the space test and each model's share
    // of the progress bar.
    if (!m_worker)
        m_worker = std::make_unique<DispatchQueue>(QStringLiteral("com.export.recover"), 1);
    QPointer<DataRecoveryWindowController> self(this);
    // The export's own queue, so stopAndWait() also waits for the estimate
    // before the models go.
    m_worker->async([self, all, alive, chosen] {
        QList<IOSBaseModel *> chosenModels;
        QList<qint64> estimates;
        qint64 estimated = 0;
        // The two lists are filled together, so an index means the same model in both; recover()
        // depends on that order.
        for (IOSBaseModel *model : all) {
            if (model->selectedItems().isEmpty())
                continue;
            chosenModels.append(model);
            estimates.append(estimatedExportBytes(model));
            estimated += estimates.constLast();
        }
        double freeBytes = 0;
        QString error;
        const bool known = DiskSpace::volumeFreeBytes(chosen, &freeBytes, &error);
        QString writeError;
        const bool writable = canWriteInto(chosen, &writeError);
        // The lists are copied into the closure because the worker's own variables are gone by the
        // time it runs on the GUI thread.
        Dispatch::toMain(self.data(),
            [self, all, alive, chosenModels, estimates, estimated, known, freeBytes, error, chosen, writable,
                writeError] {
                if (!self)
                    return;
                // The results were closed meanwhile: nothing to export.
                for (const QPointer<IOSBaseModel> &model : alive) {
                    if (!model) {
                        self->m_progressManager->stop();
                        return;
                    }
                }
                log(QStringLiteral("save Path:%1").arg(chosen));
                // A folder that cannot be written is said to be so, not taken
                // for a full disk.
                if (!writable) {
                    log(QStringLiteral("cannot write into %1: %2").arg(chosen, writeError));
                    self->m_progressManager->stop();
                    MessageWindowController::showMessage(
                        loc("The selected folder cannot be written. Please choose another folder.")
                            + QStringLiteral("\n") + writeError,
                        QString(), 1, loc("OK"));
                    return;
                }
                if (!known)
                    log(error);
                // A volume whose free space could not be read counts as having none. The cap at
                // 9.0e18 keeps the value below the qint64 limit of about 9.22e18, beyond which the
                // conversion from double is undefined.
                const qint64 freeOnVolume = known ? qint64(std::min(freeBytes, 9.0e18)) : 0;
                // Refused before anything is written, the export folder included.
                if (!self->hasSpaceFor(estimated, freeOnVolume)) {
                    self->m_progressManager->stop();
                    return;
                }
                // On failure createExportFolder() has already shown the message and stopped the
                // progress manager, so an empty path needs only a return.
                const QString path = self->createExportFolder(chosen);
                if (path.isEmpty())
                    return;
                self->sendTriggerReport(all);
                self->recover(chosenModels, estimates, path);
                // The worker may already be running here, but its reports are queued to this
                // thread and cannot run in the middle of this function's own steps.
                self->beginSheet(self->mainWindow(), [](int) {});
            });
    });
}

// Only picks a place and creates the export folder there, without an estimate or a space test. The
// handler is not called if the panel is cancelled or the folder cannot be made.
void DataRecoveryWindowController::selectRecoverPathWithCompletionHandler(
    std::function<void(const QString &path)> handler)
{
    openPanel([this, handler](const QString &chosen) {
        const QString path = createExportFolder(chosen);
        if (!path.isEmpty() && handler)
            handler(path);
    });
}

// Shows the folder panel without blocking and passes the chosen folder to the handler. The handler
// runs on the GUI thread after this function has returned, so it must own or copy what it uses.
void DataRecoveryWindowController::openPanel(std::function<void(const QString &chosen)> handler)
{
    QWidget *parent = mainWindow();
    auto *panel = new QFileDialog(parent ? parent->window() : nullptr);
    panel->setObjectName(QStringLiteral("recoverPathPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The button looked up below is a child widget of Qt's own dialog; the native panel would not
    // offer it.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Where the last export went, while that folder is still there.
    const QString last = UserDefaults::standard().stringForKey(kLastExportFolderKey);
    // With no stored folder, or one that has been removed since, the panel starts in the documents
    // folder.
    panel->setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : StandardPaths::documents());
    if (auto *newFolder = panel->findChild<QAbstractButton *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    panel->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<DataRecoveryWindowController> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel, handler](int code) {
        if (!self)
            return;
        // Read while the panel still exists; it deletes itself once it is closed.
        const QStringList files = panel->selectedFiles();
        if (code != QDialog::Accepted || files.isEmpty()) {
            // Cancelled: the export ends without a word.
            self->m_progressManager->stop();
            return;
        }
        handler(files.first());
    });
    panel->open();
}

// Creates the dated folder and records it as the path handed to the completion handler. Every
// failure is logged, shown and ends the progress here, so callers only test for an empty result.
QString DataRecoveryWindowController::createExportFolder(const QString &chosen)
{
    QString error;
    const QString path = makeExportFolder(chosen, QDateTime::currentDateTime(), &error, m_backupPath);
    if (path.isEmpty()) {
        log(QStringLiteral(">>> Create folder(%1) failed. ERROR:%2").arg(chosen, error));
        m_progressManager->stop();
        MessageWindowController::showMessage(loc("filePathInvalid"), QString(), 1, loc("OK"));
        return QString();
    }
    m_exportPath = path;
    // The folder the user picked is remembered, not the dated one inside it; otherwise each export
    // would start inside the one before.
    UserDefaults::standard().setObject(chosen, kLastExportFolderKey);
    return path;
}

bool DataRecoveryWindowController::canWriteInto(const QString &folder, QString *error)
{
    // Asked of the folder itself: permissions, a read-only volume and a
    // folder that cannot take new files all show as a refused create.
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("not a folder");
        return false;
    }
    // The X characters are replaced by a unique ending, so no existing file is touched. The probe
    // file is removed when the object goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kovamir-write-test-XXXXXX")));
    if (!probe.open()) {
        *error = probe.errorString();
        return false;
    }
    return true;
}

// Dots separate the time parts because a colon is not usable in file names on every system. The
// fixed order from year to second makes the names sort by time.
QString DataRecoveryWindowController::exportFolderName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

// Creates chosen/application folder/time and returns the path of the new folder, or an empty
// string with the reason in error. The caller must pass a valid error pointer, because it is
// written without a test.
QString DataRecoveryWindowController::makeExportFolder(
    const QString &chosen, const QDateTime &time, QString *error, const QString &backup)
{
    const QFileInfo chosenInfo(chosen);
    if (chosen.isEmpty() || !chosenInfo.isDir()) {
        *error = QStringLiteral("not a folder");
        return QString();
    }
    // The backup being read is never written to.
    if (!backup.isEmpty() && SafeFile::isSameOrInside(chosen, backup)) {
        *error = QStringLiteral("%1 lies inside the backup being read (%2)").arg(chosen, backup);
        return QString();
    }
    const QString appFolder
        = QDir(chosenInfo.absoluteFilePath())
              .filePath(ExportPath::safeFileName(GlobalFunction::bundelName(), QStringLiteral("Kovamir")));
    // mkpath also succeeds when the folder is already there, so later exports share one
    // application folder.
    if (!QDir().mkpath(appFolder)) {
        *error = QStringLiteral("cannot create %1").arg(appFolder);
        return QString();
    }
    // A link named like the application folder could lead anywhere.
    if (!ExportPath::isInside(chosenInfo.absoluteFilePath(), appFolder)) {
        *error = QStringLiteral("%1 leads outside the chosen folder").arg(appFolder);
        return QString();
    }
    // mkdir fails on a name that exists, so the folder is always a new one.
    const QString base = exportFolderName(time);
    QDir parent(appFolder);
    // Two exports in the same second get different names: "2024-05-01 10.20.30", then "2024-05-01
    // 10.20.30 (2)". If mkdir fails the next number is tried, and after 999 names the function
    // gives up.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (parent.exists(name))
            continue;
        if (parent.mkdir(name)) {
            const QString made = parent.filePath(name);
            if (!backup.isEmpty() && SafeFile::isSameOrInside(backup, made)) {
                QDir().rmdir(made);
                *error = QStringLiteral("%1 holds the backup being read (%2)").arg(made, backup);
                return QString();
            }
            return made;
        }
    }
    *error = QStringLiteral("no free folder name in %1").arg(appFolder);
    return QString();
}

// --------------------------------------------------------------- space

namespace {

// A flat allowance for the text of one record, added to the size of its files.
constexpr qint64 kRecordBytes = 2048;

// Takes the first of the paths that names an existing file, then the larger of that file's size
// and the recorded size. A 300-byte file with a recorded size of 5000 counts as 5000, and an item
// whose file is missing still counts with its recorded size.
qint64 fileBytes(const IOSBaseItemPtr &item)
{
    qint64 onDisk = 0;
    for (const char *key : {"localPath", "localpath", "path", "thumbPath"}) {
        const QString path = IOSBaseModel::stringValue(item, QString::fromLatin1(key));
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isFile()) {
            onDisk = info.size();
            break;
        }
    }
    return std::max(onDisk, IOSBaseModel::intValue(item, QStringLiteral("size")));
}

// A record of a page with the files it links or copies.
qint64 recordBytes(const IOSBaseItemPtr &item, int depth = 0)
{
    // The depth limit ends the recursion for items nested more than three levels down, so entries
    // that refer back to each other cannot run forever.
    if (!item || depth > 3)
        return 0;
    qint64 bytes = kRecordBytes + fileBytes(item);
    if (const auto session = item_cast<IOSBaseSessionItem>(item)) {
        // A session without a selection of its own is measured by its whole content, but the loop
        // still skips messages whose selection state is 0.
        IOSItemList messages = session->selectedContents();
        if (messages.isEmpty())
            messages = session->contents();
        for (const IOSBaseItemPtr &message : std::as_const(messages)) {
            if (message && message->isSelected() != 0)
                bytes += recordBytes(message, depth + 1);
        }
        return bytes;
    }
    if (const auto account = item_cast<IOSAccountItem>(item)) {
        for (const IOSBaseItemPtr &entry : account->selectedItems())
            bytes += recordBytes(entry, depth + 1);
        // Contacts of an account count with the flat allowance alone; their files are not looked
        // up.
        for (const IOSBaseItemPtr &contact : account->contacts()) {
            if (contact && contact->isSelected() != 0)
                bytes += kRecordBytes;
        }
        return bytes;
    }
    // A message counts its single attachment and its list of attachments. With no file of its own
    // and two attachments of 1000 bytes it comes to 2048 + 2000 = 4048.
    if (const auto message = item_cast<IOSBaseSingleItem>(item)) {
        if (message->attachment())
            bytes += fileBytes(message->attachment());
        for (const IOSBaseItemPtr &attachment : message->attachments())
            bytes += fileBytes(attachment);
        return bytes;
    }
    if (const auto note = item_cast<IOSNoteItem>(item)) {
        for (const IOSNoteContent &content : note->contents()) {
            if (const auto *entry = std::get_if<std::shared_ptr<IOSAttachmentItem>>(&content);
                entry && *entry)
                bytes += fileBytes(*entry);
        }
    }
    for (const IOSBaseItemPtr &attachment : IOSBaseModel::itemListValue(item, QStringLiteral("attachments")))
        bytes += fileBytes(attachment);
    return bytes;
}

} // namespace

// Adds up the selected items of one model. It reads file sizes from disk and can take long with
// many items, which is why estimateAndRecover() calls it on the worker.
qint64 DataRecoveryWindowController::estimatedExportBytes(const IOSBaseModel *model)
{
    if (!model)
        return 0;
    const IOSDataType type = model->type();
    const IOSItemList selected = model->selectedItems();
    qint64 bytes = 0;
    // For these types the files themselves are the export, so only their sizes count. Items of the
    // other types are written as records and also get the allowance per record.
    const bool copiesFiles = model->isAttachmentType() || model->isAppType()
        || (type
            & (IOSDataTypePhoto | IOSDataTypePhotoVideo | IOSDataTypeBook | IOSDataTypeVoiceMemo
                | IOSDataTypeVoiceMail));
    for (const IOSBaseItemPtr &item : selected)
        bytes += copiesFiles ? fileBytes(item) : recordBytes(item);
    // Contacts are written as a page, cards and a table.
    if (type == IOSDataTypeContact)
        bytes *= 3;
    return bytes;
}

// The margin is added to the estimate, and an exact fit passes. A refusal shows its message here,
// so the caller only has to stop.
bool DataRecoveryWindowController::hasSpaceFor(qint64 estimatedBytes, qint64 freeBytes)
{
    const qint64 needed = SpaceMargin + estimatedBytes;
    if (needed <= freeBytes)
        return true;
    log(QStringLiteral("need Size:%1, free size:%2").arg(needed).arg(freeBytes));
    MessageWindowController::showMessage(
        loc("Please change the save path for the insufficient disk space."), QString(), 1, loc("OK"));
    return false;
}

void DataRecoveryWindowController::sendTriggerReport(const QList<IOSBaseModel *> &models)
{
    // The source of the first model with a selection stands for the whole export. If no model has
    // one it stays 0, and the report is sent only if that value has a module name.
    DataDisplaySource source = 0;
    for (IOSBaseModel *model : models) {
        if (!model->selectedItems().isEmpty()) {
            source = model->dataSource();
            break;
        }
    }
    const QString module = DataSourceEvents::module(source);
    if (!module.isEmpty())
        UsageEvent::reportCoreFunction(
            QStringLiteral("null"), module, 0, UsageCategory::iCloud, QStringLiteral("TriggerRecover"), {});
}

// -------------------------------------------------------------- the run

void DataRecoveryWindowController::recover(
    const QList<IOSBaseModel *> &models, const QList<qint64> &estimates, const QString &path)
{
    m_recvModelsArr.clear();
    for (IOSBaseModel *model : models)
        m_recvModelsArr.append(model);
    m_running = true;
    m_finished = false;
    QPointer<DataRecoveryWindowController> self(this);
    // A copy of the shared pointer, so the worker can read the flag without touching the
    // controller.
    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    if (!m_worker)
        m_worker = std::make_unique<DispatchQueue>(QStringLiteral("com.export.recover"), 1);
    m_worker->async([self, cancel, models, estimates, path] {
        // Each model reports in its own units (bytes, rows, formats); the
        // sheet shows estimated bytes, so each model's units are scaled to
        // its share of the estimate.
        struct Share
        {
            qint64 units = 0;
            qint64 bytes = 0;
        };
        QList<Share> shares;
        qint64 total = 0;
        for (IOSBaseModel *model : models) {
            // The size of the list so far is the index of the current model. Each share is at
            // least 1 byte, so a model with an estimate of 0 still moves the bar and the total
            // cannot be 0 while there are models.
            const Share share {
                std::max<qint64>(model->totalSize(), 0), std::max<qint64>(estimates.value(shares.size()), 1)};
            shares.append(share);
            total += share.bytes;
        }
        qint64 doneBefore = 0;
        // The worker keeps the latest amount; at most one report waits on the
        // GUI thread at a time, and it shows the amount current when it runs.
        auto latest = std::make_shared<std::atomic<qint64>>(0);
        auto pending = std::make_shared<std::atomic<bool>>(false);
        const auto report = [self, total, latest, pending](qint64 done) {
            latest->store(done);
            if (pending->exchange(true))
                return;
            Dispatch::toMain(nullptr, [self, total, latest, pending] {
                // Cleared before the amount is read. An amount stored after the read then finds
                // the flag down and posts its own report; in the reverse order the last amount
                // could be lost.
                pending->store(false);
                if (self)
                    self->changeProgress(latest->load(), total);
            });
        };

        QList<qint64> results;
        QList<IOSDataType> incomplete;
        bool cancelled = false;
        for (qsizetype i = 0; i < models.size(); ++i) {
            // Tested before each model, so a cancel made between two models leaves the rest
            // unwritten and without a result.
            if (cancel->load()) {
                cancelled = true;
                break;
            }
            IOSBaseModel *model = models.at(i);
            const Share share = shares.at(i);
            // The export interface is a separate base class. A model that lacks it keeps the
            // preset ExportNothing and so counts as incomplete.
            auto *operation = dynamic_cast<IOSDataOperation *>(model);
            qint64 result = IOSDataOperation::ExportNothing;
            if (operation) {
                log(QStringLiteral("%1 exporting")
                        .arg(QString::fromLatin1(model->metaObject()->className())));
                qint64 units = 0;
                // The amounts are increments and are added up here; returning true asks the model
                // to stop. With a share of 3000 bytes and 50 of 200 units done, the part is 750.
                // This and the answer callback hold references to local variables, so
                // exportToLocal() must not call them after it has returned.
                const auto progress = [&](qint64 amount, qint64) {
                    units += std::max<qint64>(amount, 0);
                    const qint64 part = share.units > 0
                        ? qint64(double(share.bytes) * std::min(1.0, double(units) / double(share.units)))
                        : 0;
                    report(doneBefore + part);
                    return cancel->load();
                };
                // A model that never answers counts as having written nothing.
                operation->exportToLocal(path, 255, progress, [&result](qint64 answer) { result = answer; });
            } else {
                log(QStringLiteral("%1 cannot export")
                        .arg(QString::fromLatin1(model->metaObject()->className())));
            }
            // The full share is added whatever the model reported, so the next one starts at the
            // right place even if this one gave no units or failed.
            doneBefore += share.bytes;
            report(doneBefore);
            results.append(result);
            if (result != IOSDataOperation::ExportAll)
                incomplete.append(model->type());
            // Tested again after the model, because a cancel during the last one would otherwise
            // be reported as a completed run.
            if (cancel->load()) {
                cancelled = true;
                break;
            }
        }
        Dispatch::toMain(nullptr, [self, cancelled, results, incomplete] {
            if (self)
                self->finishRecover(cancelled, results, incomplete);
        });
    });
}

// Sets the cancel flag and blocks until the queue is empty. The estimate does not look at the
// flag, so a wait during that step lasts until it is done.
void DataRecoveryWindowController::stopAndWait()
{
    m_cancel->store(true);
    if (m_worker)
        m_worker->waitForDone();
}

// The end of a run on the GUI thread, cancelled or not. The sheet is closed before the handler is
// called, so the handler can open windows of its own.
void DataRecoveryWindowController::finishRecover(
    bool cancelled, const QList<qint64> &results, const QList<IOSDataType> &incomplete)
{
    m_running = false;
    m_finished = true;
    m_incompleteTypes = incomplete;
    updateProgress(1.0, true);
    m_progressManager->stop();
    closeWindow();
    const qint64 overall = overallResult(results);
    if (m_completedhandler) {
        // Taken first: the handler may start the next export.
        CompletedHandler handler = std::exchange(m_completedhandler, nullptr);
        handler(cancelled, false, overall, m_exportPath);
    }
}

// Reduces the results to one: all followed by nothing gives ExportPart, and only nothing gives
// ExportNothing. An empty list, as after a cancel before the first model, also gives
// ExportNothing.
qint64 DataRecoveryWindowController::overallResult(const QList<qint64> &results)
{
    bool allNothing = true;
    bool anyShort = false;
    for (qint64 result : results) {
        if (result != IOSDataOperation::ExportNothing)
            allNothing = false;
        if (result == IOSDataOperation::ExportNothing || result == IOSDataOperation::ExportPart)
            anyShort = true;
    }
    if (allNothing)
        return IOSDataOperation::ExportNothing;
    return anyShort ? IOSDataOperation::ExportPart : IOSDataOperation::ExportAll;
}

// ----------------------------------------------------------- progress

void DataRecoveryWindowController::changeProgress(qint64 amount, qint64 total)
{
    if (total <= 0 || !isWindowLoaded())
        return;
    amount = std::clamp<qint64>(amount, 0, total);
    const QLocale locale = QLocale::system();
    m_numberProgressLabel->setText(
        QStringLiteral("%1 / %2").arg(locale.formattedDataSize(amount), locale.formattedDataSize(total)));
    m_progressManager->update(double(amount) / double(total));
}

void DataRecoveryWindowController::updateProgress(double progress, bool isFinished)
{
    if (!isWindowLoaded())
        return;
    double value = std::clamp(progress, 0.0, 1.0);
    // Steps below 0.1 percent and steps backwards keep the shown value. At 0.500 a report of
    // 0.5004 or 0.4 changes nothing, while 0.502 shows "50.2%".
    if (value - m_shownProgress < 0.001)
        value = m_shownProgress;
    QString text = QString::asprintf("%.1f%%", value * 100);
    if (isFinished) {
        value = 1.0;
        text = QStringLiteral("100%");
    }
    m_shownProgress = value;
    m_progressBar->setProgressValue(value);
    setPercentageText(QStringLiteral(": "), text, ColorManager::mainColor());
}

void DataRecoveryWindowController::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    // A late report from the manager must not set the bar back after finishRecover() has put it at
    // 100%.
    if (m_running)
        updateProgress(progress, false);
}

// -------------------------------------------------------------- cancel

void DataRecoveryWindowController::clickCancelAction()
{
    const qint64 answer = MessageWindowController::showMessage(
        loc("Are you sure you want to cancel?"), QString(), 1, loc("Cancel"), loc("OK"));
    // The run can end while the question is open, so the state is tested again after the answer.
    if (answer != 0 || !m_running)
        return;
    // This only sets the flag and closes the window. The completion handler is called later, when
    // the worker has stopped and finishRecover() runs.
    m_cancel->store(true);
    closeWindow();
}

// Can be called more than once: after a cancel has closed the window, the call from
// finishRecover() finds neither a sheet nor a visible window and does nothing.
void DataRecoveryWindowController::closeWindow()
{
    if (!isWindowLoaded())
        return;
    if (isSheetOpen())
        endSheet(0);
    else if (window()->isVisible())
        endModal(0);
}
