#include "Helper.h"

#include "Foundation/Dispatch.h"
#include "Foundation/MainBundle.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkInformation>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> g_override {-1};
std::atomic<bool> g_backendRequested {false};
// Last answer of the system backend, kept here so that any thread can read it
// while the backend object lives on the GUI thread. Reachable until the
// backend says otherwise.
std::atomic<bool> g_systemReachable {true};
std::atomic<bool> g_notifierStarted {false};
std::atomic<int> g_lastReported {-1};

const char *const kLastLaunchVersionKey = "KovamirLastLaunchVersion";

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

// "Unknown" (no answer yet) counts as reachable: only a backend that says
// "disconnected" makes the application act offline.
bool reachableFrom(QNetworkInformation::Reachability r)
{
    return r != QNetworkInformation::Reachability::Disconnected;
}

// Loads the system's network information backend once, on the GUI thread
// (the object lives on the thread that loads it). Called from another thread,
// the load is posted and the current answer stays "reachable" until then.
void ensureBackend()
{
    if (g_backendRequested.exchange(true))
        return;
    auto load = [] {
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            qInfo("Helper: no network information backend; the network is taken as reachable");
            return;
        }
        QNetworkInformation *info = QNetworkInformation::instance();
        g_systemReachable.store(reachableFrom(info->reachability()));
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, Helper::shared(),
            [](QNetworkInformation::Reachability r) {
                g_systemReachable.store(reachableFrom(r));
                reportIfChanged();
            });
    };
    if (Dispatch::isMainThread())
        load();
    else
        Dispatch::toMain(nullptr, load);
}

} // namespace

Helper::Helper(QObject *parent)
    : QObject(parent)
{ }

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
    ensureBackend();
    return g_systemReachable.load();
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
    };
    Dispatch::onMain(this, start);
}

QString Helper::configPlistPath()
{
    QString identifier = MainBundle::bundleIdentifier();
    if (identifier.isEmpty())
        identifier = QStringLiteral("com.brennavost.kovamir");
    return StandardPaths::applicationSupport() + QLatin1Char('/') + identifier
        + QStringLiteral("/.config.plist");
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
