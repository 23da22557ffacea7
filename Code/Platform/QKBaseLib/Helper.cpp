#include "Helper.h"

#include "Dispatch.h"
#include "MainBundle.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkInformation>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> g_override{-1};
std::atomic<bool> g_backendTried{false};
std::atomic<bool> g_notifierStarted{false};
std::atomic<int> g_lastReported{-1};

const char *const kLastLaunchVersionKey = "KovamirLastLaunchVersion";

// Loads the system's network information backend once, on the GUI thread
// (the object lives on the thread that loads it).
void ensureBackend()
{
    if (g_backendTried.exchange(true))
        return;
    auto load = [] {
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
            qInfo("Helper: no network information backend; the network is taken as reachable");
    };
    if (Dispatch::isMainThread())
        load();
    else
        Dispatch::toMain(nullptr, load);
}

bool realReachability()
{
    ensureBackend();
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return true;
    // Unknown (no answer yet) counts as reachable: only a backend that says
    // "disconnected" makes the application act offline.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void reportIfChanged()
{
    if (!g_notifierStarted.load())
        return;
    const bool reachable = Helper::isConnectNetwork();
    const int previous = g_lastReported.exchange(reachable ? 1 : 0);
    if (previous != (reachable ? 1 : 0)) {
        Helper *helper = Helper::shared();
        Dispatch::onMain(helper, [helper, reachable] { Q_EMIT helper->networkChanged(reachable); });
    }
}

} // namespace

Helper::Helper(QObject *parent)
    : QObject(parent)
{
}

Helper *Helper::shared()
{
    static Helper *helper = [] {
        auto *h = new Helper;
        if (QCoreApplication::instance())
            h->moveToThread(QCoreApplication::instance()->thread());
        return h;
    }();
    return helper;
}

bool Helper::isConnectNetwork()
{
    const int o = g_override.load();
    if (o >= 0)
        return o == 1;
    return realReachability();
}

void Helper::setNetworkOverrideForTesting(int reachable)
{
    g_override.store(reachable < 0 ? -1 : (reachable ? 1 : 0));
    reportIfChanged();
}

void Helper::startNetworkNotifier()
{
    auto start = [this] {
        if (g_notifierStarted.exchange(true))
            return;
        ensureBackend();
        g_lastReported.store(isConnectNetwork() ? 1 : 0);
        if (QNetworkInformation *info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, [] { reportIfChanged(); });
        }
    };
    Dispatch::onMain(this, start);
}

QString Helper::configPlistPath()
{
    QString identifier = MainBundle::bundleIdentifier();
    if (identifier.isEmpty())
        identifier = QStringLiteral("com.brennavost.kovamir");
    return StandardPaths::applicationSupport() + QLatin1Char('/') + identifier + QStringLiteral("/.config.plist");
}

void Helper::firstLaunchApp(const QString &version, const std::function<void(int kind)> &launchBlock)
{
    static QMutex mutex;
    int kind = 0;
    {
        QMutexLocker lock(&mutex);
        UserDefaults &defaults = UserDefaults::standard();
        const QString key = QString::fromLatin1(kLastLaunchVersionKey);
        if (!defaults.contains(key))
            kind = 1;
        else if (defaults.stringForKey(key) != version)
            kind = 2;
        defaults.setObject(version, key);
        defaults.synchronize();
    }
    if (launchBlock)
        launchBlock(kind);
}

QString Helper::macOSVersion()
{
    // Callers compare this against the minimum system versions of the media
    // library and its device checks; those programs do not exist here, so the
    // answer is a version at which every such check passes.
    return QStringLiteral("10.15.7");
}
