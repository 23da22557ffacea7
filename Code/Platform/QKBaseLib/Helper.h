#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Base services: network availability, the analytics configuration file path,
// first-run detection and the system version.
class Helper : public QObject
{
    Q_OBJECT
public:
    static Helper *shared();

    // Whether the network is reachable (QNetworkInformation; tests override it).
    // Any thread. Without a system backend, or before it answers, the network
    // counts as reachable; only "disconnected" counts as offline.
    static bool isConnectNetwork();
    static void setNetworkOverrideForTesting(int reachable); // 1 yes, 0 no, -1 real
    // Starts watching the network; networkChanged is emitted on the GUI thread
    // whenever the answer of isConnectNetwork() changes (test overrides too).
    void startNetworkNotifier();

    // Path of the analytics configuration file ".config.plist" in the
    // application-support folder of the application.
    static QString configPlistPath();

    // Calls launchBlock with 1 on the first run after install, 2 on the first
    // run after an upgrade (version differs from the last run's), 0 otherwise.
    // The last version is kept in the user defaults.
    static void firstLaunchApp(const QString &version, const std::function<void(int kind)> &launchBlock);

    // A version text at which the platform checks pass here: there is no
    // media-library program to update on this platform.
    static QString macOSVersion();

Q_SIGNALS:
    void networkChanged(bool reachable);

private:
    explicit Helper(QObject *parent = nullptr);
};
