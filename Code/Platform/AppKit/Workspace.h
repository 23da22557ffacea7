#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Opening addresses, files and folders, and starting helper programs.
class Workspace
{
public:
    static bool openURL(const QUrl &url);
    static bool openFile(const QString &path);
    // Shows the folder (or the folder holding a file) in the file manager.
    static bool openFolder(const QString &path);
    // Starts a program detached; the caller does not wait for it.
    static bool launchApplication(const QString &program, const QStringList &arguments = {});
    // No application with a bundle identifier runs on this platform: answers no.
    static bool isApplicationRunning(const QString &bundleIdentifier);

    // Told, on the calling thread, whenever an address, file or folder could
    // not be opened (kind "url", "file" or "folder"), so the user hears of it
    // instead of nothing happening. The application installs one at launch.
    using FailureHandler = std::function<void(const QString &kind, const QString &target)>;
    static void setFailureHandler(FailureHandler handler);

    // Tests: receive every request instead of the desktop acting on it.
    using Recorder = std::function<bool(const QString &kind, const QString &target)>;
    static void setRecorderForTesting(Recorder recorder);
};
