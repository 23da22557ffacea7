// Drives the simulated devices from the command line and prints every report:
//   kovamir-device [--devices DIR] list
//   kovamir-device [--devices DIR] backup UDID FOLDER [--category 0x1] [--move]
//   kovamir-device [--devices DIR] export UDID FOLDER [--kind 3]
//   kovamir-device [--devices DIR] password UDID add|remove
// DIR is a folder of device folders (default: $KOVAMIR_SIMULATED_DEVICES). The
// password is read from the standard input and never printed; a change lasts
// as long as the simulated device is connected, here the run of the tool.

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

// Reports can come from the main thread and from workers; this lock keeps each printed line whole
// and flushed before the next begins.
QMutex outputLock;

void say(const QString &line)
{
    QMutexLocker locker(&outputLock);
    std::fprintf(stdout, "%s\n", qPrintable(line));
    // Output to a pipe is buffered in blocks, so without the flush a reader would see progress
    // late.
    std::fflush(stdout);
}

// Tells the application's own thread from all others. It needs qApp, so it may be called only
// while the application object in main exists.
QString threadTag()
{
    return QThread::currentThread() == qApp->thread() ? QStringLiteral("gui") : QStringLiteral("worker");
}

// One object serves as delegate of both managers. Each callback prints a line tagged with its
// thread, and those that report an outcome also store it, so that main can turn it into an exit
// code after waitForDone.
class Printer : public QObject, public IOSBackupManagerDelegate, public IOSDeviceFileManagerDelegate
{
public:
    // Stays -1 when no outcome is reported, which main treats as failure. A backup stores the
    // manager's own value; an export stores 0 for ended, 1 for failed and 2 for stopped.
    int result = -1;
    int error = 0;

    void backupManagerReadyBegined(IOSBackupManager *) override
    {
        say(QStringLiteral("[%1] ready begun").arg(threadTag()));
    }
    void backupManagerReadyCompleted(IOSBackupManager *) override
    {
        say(QStringLiteral("[%1] ready completed").arg(threadTag()));
    }
    void backupManagerBackupBegin(IOSBackupManager *, const QString &folder) override
    {
        say(QStringLiteral("[%1] backup begins in %2").arg(threadTag(), folder));
    }
    void backupManagerPasscodeShowed(IOSBackupManager *) override
    {
        say(QStringLiteral("[%1] the device shows its passcode prompt").arg(threadTag()));
    }
    void backupManagerDidCompleteOneFile(
        IOSBackupManager *, const QString &deviceFile, const QString &localFile) override
    {
        // Both paths go in through one arg call, which replaces in a single pass, so a percent
        // sign and digit inside the first path are not taken for a placeholder.
        say(QStringLiteral("[%1] file %2 -> %3").arg(threadTag(), deviceFile, localFile));
    }
    void backupManagerBackupProgress(IOSBackupManager *, float percent) override
    {
        // The last percent sign has no digit after it and stays as text; with no decimals, 41.6
        // prints as 42%.
        say(QStringLiteral("[%1] progress %2%").arg(threadTag()).arg(double(percent), 0, 'f', 0));
    }
    void backupManagerResultPathError(IOSBackupManager *, int r, const QString &path, int e) override
    {
        result = r;
        error = e;
        // The path is filled in last, so nothing in it can be mistaken for a placeholder by a
        // later arg call.
        say(QStringLiteral("[%1] result %2 error %3 path %4").arg(threadTag()).arg(r).arg(e).arg(path));
    }
    void IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *) override
    {
        say(QStringLiteral("[%1] export begins").arg(threadTag()));
    }
    void IOSDeviceFileManagerExportPercent(IOSDeviceFileManager *, float percent) override
    {
        say(QStringLiteral("[%1] export %2%").arg(threadTag()).arg(double(percent), 0, 'f', 0));
    }
    void IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *) override
    {
        result = 0;
        say(QStringLiteral("[%1] export ended").arg(threadTag()));
    }
    void IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *) override
    {
        result = 2;
        say(QStringLiteral("[%1] export stopped").arg(threadTag()));
    }
    void IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int e) override
    {
        result = 1;
        error = e;
        say(QStringLiteral("[%1] export failed: %2").arg(threadTag()).arg(e));
    }
};

// The position in the table is the state's number: 4 gives "waiting for trust", while 7 is outside
// and prints as "7". The bound of 5 must follow the table when a name is added.
QString stateName(int state)
{
    static const char *names[] = {"none", "normal", "DFU", "recovery", "waiting for trust", "locked"};
    return state >= 0 && state <= 5 ? QString::fromLatin1(names[state]) : QString::number(state);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs operations of the simulated devices and prints their reports."));
    parser.addHelpOption();
    // The environment variable is only the default, so --devices on the command line wins over it.
    parser.addOption({QStringLiteral("devices"), QStringLiteral("Folder of device folders."),
        QStringLiteral("dir"), qEnvironmentVariable(SimulatedDeviceBackend::EnvironmentVariable)});
    parser.addOption(
        {QStringLiteral("category"), QStringLiteral("Backup categories (default 0x1, everything)."),
            QStringLiteral("mask"), QStringLiteral("0x1")});
    parser.addOption({QStringLiteral("move"), QStringLiteral("Back up into a new folder of its own.")});
    parser.addOption({QStringLiteral("kind"), QStringLiteral("Export: 1 photos, 2 voice memos, 3 both."),
        QStringLiteral("n"), QStringLiteral("3")});
    parser.addPositionalArgument(
        QStringLiteral("command"), QStringLiteral("list, backup, export or password"));
    // Prints the help or an error for an unknown option and ends the process itself, so the code
    // below sees only arguments that parsed.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString root = parser.value(QStringLiteral("devices"));
    if (args.isEmpty() || root.isEmpty()) {
        std::fprintf(stderr, "Give a command and a devices folder (--devices or $%s).\n",
            SimulatedDeviceBackend::EnvironmentVariable);
        return 2;
    }

    SimulatedDeviceBackend *backend = IOSDeviceManager::shareManager()->simulatedBackend();
    // The device folders are connected in order of name, and before the device list is taken
    // below, so that the list can contain them.
    for (const QFileInfo &folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        backend->connect(folder.absoluteFilePath());
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();

    const QString command = args.first();
    if (command == QLatin1String("list")) {
        for (const IOSDevicePtr &device : devices) {
            // The first arg call fills %1 to %6 at once; each later one fills the lowest number
            // left, so free space goes to %7, capacity to %8 and the encryption state to %9. Their
            // order must follow the text.
            say(QStringLiteral("%1  %2  %3 (%4)  iOS %5  %6  %7 of %8 bytes free  backups %9")
                    .arg(device->UDID(), device->serialNumber(), device->deviceName(), device->deviceType(),
                        device->iOSVersion(), stateName(device->deviceState()))
                    .arg(device->freeCapacity())
                    .arg(device->capacity())
                    .arg(IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device)
                            ? QStringLiteral("encrypted")
                            : QStringLiteral("not encrypted")));
        }
        return 0;
    }
    // Every command but "list" takes a UDID and one more argument, so this is checked once here
    // for all of them.
    if (args.size() < 3) {
        std::fprintf(stderr, "Give the device's UDID and a folder or action.\n");
        return 2;
    }
    IOSDevicePtr device;
    // The loop does not stop at a match, so if two devices share a UDID the later one is used;
    // with no match the pointer stays null and the tool returns 1.
    for (const IOSDevicePtr &candidate : devices) {
        if (candidate->UDID() == args.at(1))
            device = candidate;
    }
    if (!device) {
        std::fprintf(stderr, "No simulated device %s.\n", qPrintable(args.at(1)));
        return 1;
    }

    // Declared at this level so that it outlives the waitForDone calls below, during which the
    // managers may still report to it.
    Printer printer;
    if (command == QLatin1String("backup")) {
        bool ok = false;
        // Base 0 lets the prefix decide: "0x10" and "16" both give 16, and "010" is read as octal
        // 8. Text that is no number clears ok and ends the tool with 2.
        const quint32 category = parser.value(QStringLiteral("category")).toUInt(&ok, 0);
        if (!ok) {
            std::fprintf(stderr, "Not a category mask.\n");
            return 2;
        }
        IOSBackupManager *manager = IOSBackupManager::shareManager();
        manager->setDelegate(&printer);
        manager->backupDevice(
            device, QDir(args.at(2)).absolutePath(), false, category, parser.isSet(QStringLiteral("move")));
        // The outcome reaches the printer through its callbacks, so result may be read only after
        // this wait.
        manager->waitForDone();
        return printer.result == 0 ? 0 : 1;
    }
    if (command == QLatin1String("export")) {
        IOSDeviceFileManager *manager = IOSDeviceFileManager::shareManager();
        manager->setDelegate(&printer);
        manager->exportDevice(
            device, parser.value(QStringLiteral("kind")).toInt(), QDir(args.at(2)).absolutePath());
        manager->waitForDone();
        return printer.result == 0 ? 0 : 1;
    }
    if (command == QLatin1String("password")) {
        // The action is checked before the password is read, so a mistyped one ends the tool
        // without waiting for input.
        const bool add = args.at(2) == QLatin1String("add");
        if (!add && args.at(2) != QLatin1String("remove")) {
            std::fprintf(stderr, "password takes add or remove.\n");
            return 2;
        }
        QTextStream in(stdin);
        // Takes one line without its line end; spaces in it remain part of the password.
        const QString password = in.readLine();
        IOSBackupManager *manager = IOSBackupManager::shareManager();
        const int result = add ? manager->addDeviceBackupPassword(device, password)
                               : manager->removeDeviceBackupPassword(device, password);
        // The encryption state is asked again after the change, so the line shows what holds now,
        // whatever the result was.
        say(QStringLiteral("%1: %2; backups now %3")
                .arg(add ? QStringLiteral("add") : QStringLiteral("remove"))
                .arg(result)
                .arg(manager->isDeviceBackupEncrypted(device) ? QStringLiteral("encrypted")
                                                              : QStringLiteral("not encrypted")));
        // Both 0 and -1 give exit code 0; the line printed above still shows which of them it was.
        return result == 0 || result == -1 ? 0 : 1;
    }
    std::fprintf(stderr, "Unknown command %s.\n", qPrintable(command));
    return 2;
}
