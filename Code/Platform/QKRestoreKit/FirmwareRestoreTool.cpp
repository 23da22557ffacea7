#include "FirmwareRestoreTool.h"

#include "QKBaseLib/VXLog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kSliceMs = 100;
constexpr qsizetype kMaxLine = 64 * 1024; // a longer "line" is not the tool's
constexpr qsizetype kMaxPending = 4 * kMaxLine;

// Where each of the tool's steps lies in the whole run, in percent.
struct StepRange
{
    int from;
    int to;
};
StepRange rangeOfStep(int step)
{
    switch (step) {
    case 0: // detect the device
        return {0, 2};
    case 1: // prepare (boot loaders, ramdisk)
        return {2, 10};
    case 7: // upload images
        return {10, 15};
    case 2: // upload the file system
        return {15, 70};
    case 3: // verify it
        return {70, 85};
    case 4: // flash the firmware
        return {85, 93};
    case 5: // flash the baseband
        return {93, 97};
    case 6: // firmware updater
        return {97, 99};
    default:
        return {-1, -1};
    }
}

// What the tool's output said so far.
class OutputReader
{
public:
    explicit OutputReader(const std::function<void(int)> &progress)
        : m_progress(progress)
    { }

    void feed(const QByteArray &bytes)
    {
        m_pending += bytes;
        qsizetype start = 0;
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
            line(m_pending.mid(start, end - start));
            start = end + 1;
        }
        m_pending.remove(0, start);
        if (m_pending.size() > kMaxPending) {
            // Bytes without an end of line: not the tool's output.
            ++m_garbage;
            m_pending.clear();
        }
    }
    void finish()
    {
        if (!m_pending.isEmpty())
            line(m_pending);
        m_pending.clear();
    }
    bool done() const { return m_done; }
    QString lastError() const { return m_lastError; }
    int garbage() const { return m_garbage; }

private:
    void line(QByteArray raw)
    {
        // Progress bars redraw with carriage returns: the last drawing counts.
        const qsizetype cr = raw.lastIndexOf('\r', raw.size() - 2);
        if (cr >= 0)
            raw = raw.mid(cr + 1);
        const QString text = QString::fromUtf8(raw.left(kMaxLine)).trimmed();
        if (text.isEmpty())
            return;
        static const QRegularExpression progress(QStringLiteral("^progress: (\\d+) ([0-9.]+)$"));
        const QRegularExpressionMatch match = progress.match(text);
        if (match.hasMatch()) {
            report(match.captured(1).toInt(), match.captured(2).toDouble());
            return;
        }
        if (text == QLatin1String("DONE")) {
            m_done = true;
            return;
        }
        if (text.startsWith(QLatin1String("ERROR: ")))
            m_lastError = text.mid(7).left(300);
        bool printable = true;
        for (const QChar c : text)
            printable = printable && (c.isPrint() || c == u'\t');
        if (!printable)
            ++m_garbage;
    }
    void report(int step, double fraction)
    {
        const StepRange range = rangeOfStep(step);
        if (range.from < 0 || !(fraction >= 0 && fraction <= 1))
            return;
        const int percent = range.from + int(fraction * (range.to - range.from));
        if (percent > m_percent) {
            m_percent = percent;
            if (m_progress)
                m_progress(percent);
        }
    }

    std::function<void(int)> m_progress;
    QByteArray m_pending;
    int m_percent = -1;
    bool m_done = false;
    QString m_lastError;
    int m_garbage = 0;
};

// Ends the tool: a request first (idevicerestore then stops at its next
// step), a kill when it does not go within the bound.
void endProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

QStringList FirmwareRestoreTool::arguments(const Setup &setup)
{
    // No questions asked (there is no terminal), plain progress lines.
    QStringList arguments {QStringLiteral("--no-input"), QStringLiteral("--plain-progress")};
    if (setup.erase)
        arguments << QStringLiteral("--erase");
    if (setup.ecid != 0)
        arguments << QStringLiteral("--ecid") << QStringLiteral("0x%1").arg(setup.ecid, 0, 16);
    arguments << setup.firmware;
    return arguments;
}

FirmwareRestoreTool::Outcome FirmwareRestoreTool::run(
    const Setup &setup, const std::function<void(int)> &progress, const std::atomic<bool> *stop)
{
    VXLog *log = VXLog::shared();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(setup.program);
    process.setArguments(arguments(setup));
    // The tool ends with this process, even when it is killed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    log->writeData(QStringLiteral(">>> firmware restore: %1 %2")
                       .arg(setup.program, process.arguments().join(QLatin1Char(' '))));
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(10000)) {
        log->writeData(QStringLiteral("[error] firmware restore: %1 did not start: %2")
                           .arg(setup.program, process.errorString()));
        return {ToolMissing, QStringLiteral("%1 could not be started").arg(setup.program)};
    }

    OutputReader reader(progress);
    QElapsedTimer total;
    total.start();
    QElapsedTimer silence;
    silence.start();
    while (process.state() != QProcess::NotRunning) {
        if (stop && stop->load()) {
            endProcess(process, setup.stopGraceMs);
            log->writeData(QStringLiteral("[warning] firmware restore stopped"));
            return {Stopped, QStringLiteral("the restore was stopped")};
        }
        if (silence.hasExpired(setup.silenceMs) || total.hasExpired(setup.totalMs)) {
            endProcess(process, setup.stopGraceMs);
            log->writeData(QStringLiteral("[error] firmware restore: the tool stopped answering"));
            return {Hung, QStringLiteral("the restore tool stopped answering")};
        }
        if (process.waitForReadyRead(kSliceMs) || process.bytesAvailable() > 0) {
            reader.feed(process.readAll());
            silence.restart();
        }
    }
    reader.feed(process.readAll());
    reader.finish();

    if (process.exitStatus() == QProcess::CrashExit) {
        log->writeData(QStringLiteral("[error] firmware restore: the tool died"));
        return {Crashed, QStringLiteral("the restore tool ended unexpectedly")};
    }
    if (process.exitCode() != 0) {
        const QString why = reader.lastError().isEmpty()
            ? QStringLiteral("the restore tool failed (exit %1)").arg(process.exitCode())
            : reader.lastError();
        log->writeData(QStringLiteral("[error] firmware restore: %1").arg(why));
        return {Failed, why};
    }
    if (!reader.done()) {
        log->writeData(QStringLiteral("[error] firmware restore: the tool ended without saying it restored "
                                      "(%1 unreadable lines)")
                           .arg(reader.garbage()));
        return {Unreadable, QStringLiteral("the restore tool's output was not understood")};
    }
    return {0, QString()};
}
