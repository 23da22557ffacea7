// Measures the attachment and app file models with many files: building the
// folders by kind or app, counting, a folder search, the selection with its
// byte total, and the export that copies every file. Names repeat (many
// files share a name, as attachments from one camera do), so the free-name
// search of the export folder is measured too. Prints files per second and
// the peak resident memory (VmHWM). Beside each export, "cp -r" of the same
// source files into a fresh folder, and the ratio of the two.
//
//   bench_filemodels_export [file count, default 20000] [distinct names, default 50]

#include "DataManager/IOSAppFileModel.h"
#include "DataManager/IOSAttachmentModel.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Prints seconds and files per second: 20000 files in 500000000 ns give 0.500 s and 40000 files/s.
// A time of zero prints a rate of 0.
void report(const char *what, qint64 nanoseconds, qint64 count)
{
    const double seconds = double(nanoseconds) / 1e9;
    std::printf("%-36s %8.3f s %12.0f files/s\n", what, seconds, seconds > 0 ? double(count) / seconds : 0.0);
}

// Returns the value with its unit, for example "51200 kB", since it is only printed. If the file
// cannot be opened or the line is missing, the answer is "unknown".
QString peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("unknown");
}

// A template, so that one sequence of steps serves both models; a model only needs the members
// called here. The steps run in order on the same object, so what an earlier step leaves in the
// model is there for the later ones. Each time ends when the call returns.
template <typename Model>
void measure(const char *label, Model &model, const QString &folderName, const QString &exportFolder,
    const QString &sources, qint64 count)
{
    std::printf("-- %s\n", label);
    QElapsedTimer timer;
    timer.start();
    const GroupItemList groups = model.groupItems();
    report("groups", timer.nsecsElapsed(), count);

    timer.restart();
    const qint64 counted = model.count();
    report("count", timer.nsecsElapsed(), count);

    timer.restart();
    SearchCondition condition;
    condition.setFolderName(folderName);
    condition.setText(QStringLiteral("7"));
    model.searchWithCondition(condition, {});
    report("folder search", timer.nsecsElapsed(), count);

    timer.restart();
    // main() marks each item as selected and gives it 512 bytes, so 20000 files stand for 10240000
    // bytes.
    const qint64 total = model.totalSize();
    report("selection and total", timer.nsecsElapsed(), count);

    timer.restart();
    qint64 handled = 0;
    // Starts at -1, so a completion that was not called can be told from one that reported 0.
    qint64 result = -1;
    // Both callbacks hold references to local variables, so they must not be called after this
    // function has returned. The time is read directly after the call, so it covers the copying
    // only as far as that is done by then.
    model.exportToLocal(
        exportFolder, 255,
        [&](qint64 amount, qint64) {
            handled += amount;
            return false;
        },
        [&](qint64 code) { result = code; });
    const qint64 exportTime = timer.nsecsElapsed();
    report("export (copy every file)", exportTime, count);

    timer.restart();
    // The arguments go to cp as a list and not through a shell, so the space in "app files" does
    // no harm. The label gives each run its own target: cp -r creates a missing folder and fills
    // it directly, but would put a subfolder into an existing one. The call blocks until cp ends,
    // and the time includes starting the process.
    const int cpCode = QProcess::execute(QStringLiteral("cp"),
        {QStringLiteral("-r"), sources, exportFolder + QStringLiteral("-cp-") + QLatin1String(label)});
    const qint64 cpTime = timer.nsecsElapsed();
    report("cp -r of the same files", cpTime, count);
    // The ratio needs a successful copy and a time above zero. An export of 3.0 s against 1.5 s
    // for cp prints 2.00x.
    if (cpCode == 0 && cpTime > 0)
        std::printf("export / cp -r: %.2fx\n", double(exportTime) / double(cpTime));
    else
        std::printf("cp -r failed (%d)\n", cpCode);
    // Prints the results next to each other, so that the bytes summed from the progress calls can
    // be compared with the total the model gave before the export.
    std::printf("groups: %lld, counted: %lld, bytes: %lld (reported %lld), result: %lld\n",
        qint64(groups.size()), counted, total, handled, result);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000;
    const int names = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    QTemporaryDir dir;
    const QString sources = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(sources);

    QElapsedTimer timer;
    timer.start();
    IOSItemList attachments;
    IOSItemList appFiles;
    // With just 512 bytes a file, the cost of creating and naming each file weighs more than
    // moving its data.
    const QByteArray content(512, 'x');
    for (qint64 i = 0; i < count; ++i) {
        // The file on disk is named by its index and is unique; only the item's name repeats. With
        // 50 names, item 57 has the source file "57" and the name IMG_7.jpg.
        const QString path = sources + QStringLiteral("/%1").arg(i);
        QFile file(path);
        // A short write counts as a failure too, since the sizes given to the items below rely on
        // complete files. The file is closed at the end of each round, before the models copy it.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // The lower limit of 1 prevents a division by zero when the second argument is 0 or not a
        // number.
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i % qMax(1, names));
        auto attachment = std::make_shared<IOSAttachmentItem>();
        attachment->setName(name);
        // Spreads the attachments evenly over the types 1 to 5.
        attachment->setType(int(i % 5) + 1);
        attachment->setExtension(QStringLiteral("jpg"));
        attachment->setSize(content.size());
        attachment->setStrSize(QStringLiteral("%1 B").arg(i));
        attachment->setLocalPath(path);
        attachment->setSelected(1);
        attachments.append(attachment);

        auto appFile = std::make_shared<IOSAppFileItem>();
        appFile->setName(name);
        // Spreads the files over twenty apps. The folder searched later is "app7", the last part
        // of one of these domains; with 20000 files, 1000 belong to it (7, 27, 47 and so on).
        appFile->setAppDomain(QStringLiteral("com.example.app%1").arg(i % 20));
        appFile->setExtension(QStringLiteral("jpg"));
        appFile->setSize(content.size());
        appFile->setLocalPath(path);
        appFile->setSelected(1);
        appFiles.append(appFile);
    }
    std::printf("files: %lld, distinct names: %d\n", count, names);
    report("create sources", timer.nsecsElapsed(), count);

    IOSAttachmentModel attachmentModel(IOSDataTypeSMSAttachment);
    attachmentModel.setItems(attachments);
    measure(
        "attachments", attachmentModel, PhotosFolder, dir.filePath(QStringLiteral("out")), sources, count);

    IOSAppFileModel appModel(IOSDataTypeAppPhoto);
    appModel.setItems(appFiles);
    measure(
        "app files", appModel, QStringLiteral("app7"), dir.filePath(QStringLiteral("out")), sources, count);

    std::printf("peak resident (VmHWM): %s\n", qPrintable(peakResident()));
    return 0;
}
