// kovamir-icloud STORE APPLEID --types contacts,notes,... --out DIR
// Signs in to an account of the local account store (password, and a
// two-factor code when asked, on standard input with echo off), downloads the
// chosen types into a saved download at DIR and scans it, as the iCloud
// module does.
#include "ICloudRun.h"

#include "iCloudClient/iCloudLoginManager.h"

#include "Skyvault/iCloudMgr.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input, without echo when it is a terminal.
QString readSecret(const char *prompt)
{
    // Prompts go to standard error, which keeps standard output for the report alone.
    std::fprintf(stderr, "%s", prompt);
    termios saved {};
    // With piped input isatty() is false, so the terminal settings are neither read nor changed.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // Works on a copy, because saved is needed unchanged to restore the terminal after the
        // read.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Takes at most 511 bytes of the line. trimmed() then drops the newline, and also blanks at
    // either end of the secret.
    char buffer[512] = {};
    const bool got = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is moved to a new line here.
        std::fprintf(stderr, "\n");
    }
    QString line = got ? QString::fromUtf8(buffer).trimmed() : QString();
    for (char &c : buffer)
        c = 0;
    return line;
}

// Returns the exit status for wrong arguments, 2, so that main can return the call directly; a
// refused sign-in or failed download gives 1.
int usage()
{
    std::fprintf(stderr,
        "usage: kovamir-icloud STORE APPLEID --types contacts,calendar,notes,reminders,photos,videos,drive "
        "--out DIR\n"
        "The password is read from standard input.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString types;
    QString out;
    QStringList positional;
    // An option that comes last without its value falls through to the positional arguments.
    // "STORE ID --types notes --out" thus yields three of them and ends in the usage text.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--types") && i + 1 < args.size())
            types = args[++i];
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else
            positional.append(args[i]);
    }
    if (positional.size() != 2 || types.isEmpty() || out.isEmpty())
        return usage();
    const qint32 category = ICloudRun::categoryForTypes(types);
    // Covers both -1 for an unknown name and 0 for a list such as "," that names nothing.
    if (category <= 0)
        return usage();
    // Checked before the password is asked for, so a long download can't end at a target that was
    // taken from the start.
    if (QFileInfo::exists(out)) {
        std::fprintf(stderr, "%s exists already\n", qPrintable(out));
        return 2;
    }
    UserDefaults::standard().setObject(
        QFileInfo(positional[0]).absoluteFilePath(), QString::fromLatin1(kiCloudAccountStoreKey));

    iCloudLoginManager *client = iCloudLoginManager::shared();
    iCloudLoginRes signedIn = ICLOUD_LOGIN_NONE;
    client->reset();
    client->icloudLoginWithUser(
        positional[1], readSecret("Password: "), [&signedIn](iCloudLoginRes res) { signedIn = res; });
    if (signedIn == ICLOUD_LOGIN_DOUBLEVERIFY) {
        // Starts out nonzero, so a callback that never runs is treated as a refusal.
        int verified = -3;
        client->verifyWithCode(
            readSecret("Two-factor code: "), false, [&verified](int res) { verified = res; });
        if (verified != 0) {
            std::fprintf(stderr, "code refused (%d)\n", verified);
            return 1;
        }
    } else if (signedIn != ICLOUD_LOGIN_SUCCESS) {
        std::fprintf(stderr, "sign-in failed (%d)\n", int(signedIn));
        return 1;
    }

    const ICloudRun::Result result = ICloudRun::downloadAndScan(category, QFileInfo(out).absoluteFilePath());
    // Done before the result is looked at, so a failed download signs out as well.
    client->signout();
    QTextStream cout(stdout);
    cout << "download: code " << result.downloadCode << ", " << result.downloadMs << " ms\n";
    // An empty path is the sign that the download or its saving failed; the scan has not run then
    // and its code means nothing.
    if (result.saved.isEmpty()) {
        cout << "the download failed; nothing was saved\n";
        return 1;
    }
    cout << "saved: " << result.saved << "\n";
    cout << "scan: code " << result.scanCode << ", " << result.scanMs << " ms\n";
    for (const auto &[name, downloaded, scanned] : result.counts)
        cout << "  " << name << ": " << downloaded << " downloaded, " << scanned << " scanned\n";
    return 0;
}
