/*
 * Shows the home page as a board of fixed tiles and turns mouse and key input on them into one
 * report to the delegate. viewDidLoad builds the ModuleItem records, wraps each in a
 * ModuleItemViewCtr and places its view on the board made by loadView, so loadView has to run
 * first. Mouse events pass through the tiles to the board and are hit-tested against the items'
 * display rectangles, while key events come from the focused tile's view. Both routes meet in
 * eventFilter and end in openTile. The item list and the tile list share one order, so an index
 * means the same tile in both.
 */
#include "MainViewCtr.h"

#include "ModuleItem.h"
#include "ModuleItemBgView.h"
#include "ModuleItemViewCtr.h"

#include "AppShared/ModuleProtocol.h"

#include "QKDataAnalysis/VXGALogManager.h"
#include "AppKit/ImageStore.h"
#include "AppKit/KeyActivation.h"
#include "Foundation/Localizable.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <limits>

namespace {

// The tile rectangles are given in this space: the right column ends at 655 + 310 = 965 and the
// lower row at 235 + 210 = 445, which leaves a margin of 5 like the one at the left and top.
constexpr QSize kModulesViewSize(970, 450);

// Tile clicks are always handed to the analytics framework, labelled "null".
void sendClickEvent(const QString &category, const QString &action)
{
    GAEvent event;
    event.kind = GAEvent::Async;
    event.category = category;
    event.action = action;
    event.label = QStringLiteral("null");
    event.hasLabel = true;
    VXGALogManager::shared()->record(event, true);
}

} // namespace

MainViewCtr::MainViewCtr(QObject *parent)
    : ViewController(parent)
{ }

void MainViewCtr::setupModuleItems()
{
    struct Tile
    {
        qint32 type;
        const char *name;
        const char *tip;
        const char *icon;
        const char *selectedIcon;
        QRectF rect;
    };
    // The order of the rows matters outside this method: the first row gets the held selection
    // below, viewDidLoad puts the badge on row 4, and neighbourTile settles ties by it. Names and
    // tips are localization keys, so changing a text here also changes the key that is looked up.
    const Tile tiles[] = {
        {ModuleTypeDevice, "Main-Recover Data from iOS Devices",
            "Support to retrieve more than 35+ deleted data types from your iDevice directly, such as SMS, "
            "contacts, pictures, WeChat, etc.",
            "device_hp", "device_hp", QRectF(5, 5, 300, 440)},
        {ModuleTypeRepair, "Fix iOS System", "One-click fix all iOS system issues without data loss.",
            "iOS system_n", "iOS system_hp", QRectF(325, 5, 310, 210)},
        {ModuleTypeITunes, "Recover Data from Backup",
            "Support to scan and preview backup data from both iTunes and third-party backup tools, "
            "including data that has been deleted from the device.",
            "iTunes_n", "iTunes_hp", QRectF(325, 235, 310, 210)},
        {ModuleTypeSocialApp, "Backup & Restore Social App",
            "Backup and restore your WhatsApp, LINE, Viber, Kik, Wechat data.", "app_n", "app_d",
            QRectF(655, 5, 310, 210)},
        {ModuleTypeICloud, "Recover Data from iCloud", "Support to recover data from iCloud.", "icloud_n",
            "icloud_hp", QRectF(655, 235, 310, 210)},
    };
    m_moduleItems.clear();
    for (const Tile &t : tiles) {
        auto item = std::make_shared<ModuleItem>();
        item->setModuleType(t.type);
        item->setModuleName(loc(t.name));
        item->setModuleTip(loc(t.tip));
        item->setIconName(QString::fromUtf8(t.icon));
        item->setSelectedIconName(QString::fromUtf8(t.selectedIcon));
        item->setIsVertical(true);
        item->setDisplayRect(t.rect);
        m_moduleItems.append(item);
    }
    m_moduleItems.first()->setIsHoldSelected(true);
    m_moduleItems.first()->setTopOffset(118);
}

QWidget *MainViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("MainViewCtr"));
    auto *layout = new QGridLayout(root);
    m_modulesView = new QWidget(root);
    m_modulesView->setObjectName(QStringLiteral("modulesView"));
    // The fixed size keeps the tile rectangles valid at any window size; the centred layout cell
    // takes up the spare room.
    m_modulesView->setFixedSize(kModulesViewSize);
    layout->addWidget(m_modulesView, 0, 0, Qt::AlignCenter);
    return root;
}

void MainViewCtr::viewDidLoad()
{
    setupModuleItems();
    for (const std::shared_ptr<ModuleItem> &item : std::as_const(m_moduleItems)) {
        auto *tile = new ModuleItemViewCtr(this);
        tile->setModuleItem(item);
        QWidget *tileView = tile->view();
        // setParent moves a widget to (0, 0) of its new parent, so the geometry has to be set
        // after it.
        tileView->setParent(m_modulesView);
        tileView->setGeometry(item->displayRect().toRect());
        // The home view hit-tests the tiles itself.
        tileView->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Reached by Tab in tile order; the home view handles their keys.
        tileView->setFocusPolicy(Qt::TabFocus);
        tileView->setAccessibleName(item->moduleName());
        tileView->installEventFilter(this);
        m_moduleItemsView.append(tile);
    }

    // The "new" badge in the upper right corner of the iCloud tile.
    QWidget *icloudTile = m_moduleItemsView.at(4)->view();
    m_newBadge = new QLabel(icloudTile);
    m_newBadge->setObjectName(QStringLiteral("newBadge"));
    // Reads the tile's width, so it has to come after the loop has set the geometry: 310 - 43 puts
    // the badge at x = 267.
    m_newBadge->setGeometry(icloudTile->width() - 43, 0, 43, 22);
    m_newBadge->setPixmap(
        ImageStore::pixmap(QStringLiteral("new"), QSize(43, 22), icloudTile->devicePixelRatioF()));
    m_newBadge->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Without tracking, Qt sends MouseMove only while a button is held, and the hover look would
    // not follow the pointer.
    m_modulesView->setMouseTracking(true);
    m_modulesView->installEventFilter(this);
}

// The rectangles do not overlap, so the first match is the only one. The point (100, 100) gives 0,
// while (315, 100) lies in the gap between the first two columns (305 to 325) and gives -1.
int MainViewCtr::tileIndexAt(const QPointF &point) const
{
    for (int i = 0; i < m_moduleItemsView.size(); ++i) {
        const std::shared_ptr<ModuleItem> item = m_moduleItemsView.at(i)->moduleItem();
        if (item && item->displayRect().contains(point))
            return i;
    }
    return -1;
}

void MainViewCtr::updateModuleItem(const QPointF &point)
{
    const int hit = tileIndexAt(point);
    for (int i = 0; i < m_moduleItemsView.size(); ++i) {
        ModuleItemViewCtr *tile = m_moduleItemsView.at(i);
        // The tile that is hit gets setSelected(true) on every call, even when it is hovered
        // already; the others are touched only when they have to lose the look.
        if (tile->isHovered() != (i == hit) || i == hit)
            tile->setSelected(i == hit);
    }
}

void MainViewCtr::selectItem(const QPointF &point)
{
    // Only the release point counts, and a release in a gap does nothing.
    const int hit = tileIndexAt(point);
    if (hit >= 0)
        openTile(hit);
}

int MainViewCtr::focusedTile() const
{
    for (int i = 0; i < m_moduleItemsView.size(); ++i) {
        if (m_moduleItemsView.at(i)->view()->hasFocus())
            return i;
    }
    return -1;
}

// Scores each tile that lies wholly in the key's direction by its gap plus twice its sideways
// offset, and returns the lowest. Right from tile 0: tiles 1 and 2 both have gap 325 - 305 = 20
// and offset 115, so both score 250 and tile 1 wins as the earlier; tile 3 has gap 350 and scores
// 580. Down from tile 0 finds nothing and gives -1.
int MainViewCtr::neighbourTile(int index, int key) const
{
    if (index < 0 || index >= m_moduleItemsView.size())
        return -1;
    const QRectF from = m_moduleItemsView.at(index)->moduleItem()->displayRect();
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    for (int i = 0; i < m_moduleItemsView.size(); ++i) {
        const QRectF to = m_moduleItemsView.at(i)->moduleItem()->displayRect();
        // The gap along the key's direction (the tile must lie wholly that
        // way) and how far the centres are apart across it.
        double gap = -1;
        double across = 0;
        switch (key) {
        case Qt::Key_Right:
            gap = to.left() - from.right();
            across = std::abs(to.center().y() - from.center().y());
            break;
        case Qt::Key_Left:
            gap = from.left() - to.right();
            across = std::abs(to.center().y() - from.center().y());
            break;
        case Qt::Key_Down:
            gap = to.top() - from.bottom();
            across = std::abs(to.center().x() - from.center().x());
            break;
        case Qt::Key_Up:
            gap = from.top() - to.bottom();
            across = std::abs(to.center().x() - from.center().x());
            break;
        // Keys other than the arrows end here, which lets eventFilter pass in any key without
        // checking it first.
        default:
            return -1;
        }
        if (i == index || gap < 0)
            continue;
        // The nearest across wins over the nearest along; ties go to the
        // earlier tile.
        const double score = gap + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// The common end of mouse and keyboard opening. The usage events go out before the delegate is
// called, and they go out even when no delegate is set.
void MainViewCtr::openTile(int index)
{
    if (index < 0 || index >= m_moduleItemsView.size())
        return;
    ModuleItemViewCtr *tile = m_moduleItemsView.at(index);
    const std::shared_ptr<ModuleItem> item = tile->moduleItem();
    switch (item->moduleType()) {
    case ModuleTypeDevice:
        sendClickEvent(QStringLiteral("Home"), QStringLiteral("ClickDevice"));
        break;
    case ModuleTypeITunes:
        sendClickEvent(QStringLiteral("Home"), QStringLiteral("ClickiTunes"));
        break;
    case ModuleTypeICloud:
        // The iCloud tile is counted twice, once under its own category and once under Home like
        // the other tiles.
        sendClickEvent(QStringLiteral("iCloud"), QStringLiteral("ClickiCloud"));
        sendClickEvent(QStringLiteral("Home"), QStringLiteral("ClickiCloud"));
        break;
    case ModuleTypeRepair:
        sendClickEvent(QStringLiteral("Home"), QStringLiteral("ClickRepair"));
        break;
    case ModuleTypeSocialApp:
        sendClickEvent(QStringLiteral("Home"), QStringLiteral("ClickApp"));
        break;
    default:
        break;
    }
    if (MainViewCtrProtocol *d = m_delegate.get()) {
        d->mainViewCtrDidClicked(item.get());
        // The delegate may have put another page in front by now, so the hover look is taken off
        // here rather than left for a later mouse event.
        tile->setSelected(false);
    }
}

bool MainViewCtr::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int index = focusedTile();
        if (index >= 0 && watched == m_moduleItemsView.at(index)->view()) {
            auto *key = static_cast<QKeyEvent *>(event);
            // A held key repeats its press. The repeats are consumed but do not open the tile
            // again.
            if (KeyActivation::isActivation(key)) {
                if (!key->isAutoRepeat())
                    openTile(index);
                return true;
            }
            const int next = neighbourTile(index, key->key());
            // Arrow keys can carry the keypad modifier, so it is masked out before the test. With
            // Shift, Ctrl or Alt held, the arrow goes on to the base class instead.
            if (next >= 0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                m_moduleItemsView.at(next)->view()->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    if (watched == m_modulesView) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
            updateModuleItem(static_cast<QMouseEvent *>(event)->position());
            break;
        case QEvent::Enter:
            // Entering may not be followed by a move, so the tile under the pointer is looked up
            // from the cursor position at once.
            updateModuleItem(m_modulesView->mapFromGlobal(QCursor::pos()));
            break;
        case QEvent::Leave:
            // The tiles start at (5, 5), so (-1, -1) hits none of them and every hover look is
            // cleared.
            updateModuleItem(QPointF(-1, -1));
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                selectItem(static_cast<QMouseEvent *>(event)->position());
            break;
        default:
            break;
        }
    }
    // Mouse events are only observed: they go on to the base class even after they have been acted
    // on.
    return ViewController::eventFilter(watched, event);
}
