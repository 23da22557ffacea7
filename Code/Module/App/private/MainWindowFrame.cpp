#include "MainWindowFrame.h"

#include "AppShared/QKProductConfig.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

const QString MainWindowFrame::kStoreKey = QStringLiteral("MainWindowFrame");

namespace {

// The strip must show at least this much of its width for the user to grab it.
constexpr int kReachableWidth = 100;

bool readInt(const QVariantMap &map, const char *key, int &out)
{
    const QVariant value = map.value(QLatin1String(key));
    bool ok = false;
    out = value.toInt(&ok);
    return value.isValid() && ok;
}

// Where a stored frame goes on the screens (their available areas) now: the
// size no larger than the screen and no smaller than the minimum; the
// position kept only where the title strip meets a screen by at least
// 100 x titleBarHeight/2 pixels.
struct Placement
{
    QRect rect;
    bool hasPosition = false;
};

Placement place(const QRect &stored, const QSize &minimum, const QList<QRect> &screens, const QRect &primary,
    int titleBarHeight)
{
    Placement placement;
    const QRect strip(stored.topLeft(), QSize(stored.width(), titleBarHeight));
    QRect screen = primary;
    for (const QRect &area : screens) {
        const QRect shown = strip.intersected(area);
        if (shown.width() >= qMin(kReachableWidth, stored.width()) && shown.height() >= titleBarHeight / 2) {
            placement.hasPosition = true;
            screen = area;
            break;
        }
    }
    QSize size = stored.size();
    if (!screen.isEmpty())
        size = size.boundedTo(screen.size());
    size = size.expandedTo(minimum);
    placement.rect = QRect(stored.topLeft(), size);
    return placement;
}

} // namespace

std::optional<MainWindowFrame::Frame> MainWindowFrame::stored()
{
    const QVariantMap map = QKProductConfig::valueForKey(kStoreKey).toMap();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!readInt(map, "x", x) || !readInt(map, "y", y) || !readInt(map, "width", width)
        || !readInt(map, "height", height) || width <= 0 || height <= 0)
        return std::nullopt;
    Frame frame;
    frame.normal = QRect(x, y, width, height);
    frame.maximized = map.value(QStringLiteral("maximized")).toBool();
    return frame;
}

void MainWindowFrame::store(const Frame &frame)
{
    QVariantMap map;
    map.insert(QStringLiteral("x"), frame.normal.x());
    map.insert(QStringLiteral("y"), frame.normal.y());
    map.insert(QStringLiteral("width"), frame.normal.width());
    map.insert(QStringLiteral("height"), frame.normal.height());
    map.insert(QStringLiteral("maximized"), frame.maximized);
    QKProductConfig::setValue(map, kStoreKey);
}

MainWindowFrame::Frame MainWindowFrame::frameOf(const QWidget *window)
{
    Frame frame;
    // The normal frame: what a maximized window returns to.
    frame.normal = window->normalGeometry();
    if (frame.normal.isEmpty())
        frame.normal = window->geometry();
    frame.maximized = window->windowState() & Qt::WindowMaximized;
    return frame;
}

bool MainWindowFrame::restore(QWidget *window, int titleBarHeight)
{
    const std::optional<Frame> frame = stored();
    if (!frame)
        return false;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    const Placement placement
        = place(frame->normal, window->minimumSize(), screens, primaryArea, titleBarHeight);
    window->resize(placement.rect.size());
    // Off every screen: the window opens where a new window would.
    if (placement.hasPosition)
        window->move(placement.rect.topLeft());
    if (frame->maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}
