/*
 * Lists the saved downloads of the signed-in account as rows that can be deleted or handed on for
 * scanning. The manager's entity list is the source: loadBackupList() fills it, rebuildRows()
 * turns it into widgets and updateCountLine() counts it, so after a change to the list the last
 * two must run again. Row number, entity index and layout position are the same number. Sizes and
 * deletions finish outside the GUI thread and come back to it before they touch a widget. The
 * owner learns of a close or a scan through the two blocks.
 */
#include "iCloudSavedSubViewController.h"

#include "Backups/BackupFileManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// The header and the rows both take their widths from here and use the same left margin of 40,
// which is what keeps the columns in line.
constexpr int kDateWidth = 130;
constexpr int kTimeWidth = 110;
constexpr int kSizeWidth = 110;

QLabel *cell(QWidget *parent, const QString &text, int width, const char *name)
{
    QLabel *label = LabelFactory::make(parent, name, LabelStyle().styleSheetColor(QStringLiteral("#55575A")));
    label->setText(text);
    label->setFixedWidth(width);
    return label;
}

// Makes a button that looks like a text link: the fill is transparent in each state, and the
// disabled title keeps the normal colour. Strong focus lets Tab reach it, which the tab order set
// in rebuildRows() relies on.
QKColorButton *linkButton(
    QWidget *parent, const QString &title, const QColor &normal, const QColor &hover, const char *name)
{
    auto *button = new QKColorButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setHasBorder(false);
    button->setNormalFillColor(Qt::transparent);
    button->setHighlightFillColor(Qt::transparent);
    button->setUnEnabledFillColor(Qt::transparent);
    button->setNormalTitleColor(normal);
    button->setHighlightTitleColor(hover);
    button->setUnEnabledTitleColor(normal);
    button->setFixedHeight(24);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

iCloudSavedSubViewController::iCloudSavedSubViewController(QObject *parent)
    : ViewController(parent)
{ }

iCloudSavedSubViewController::~iCloudSavedSubViewController() = default;

// Builds the empty frame: titles, close button, column header and scroll area. The account's data,
// the title texts and the button images follow in viewDidLoad().
QWidget *iCloudSavedSubViewController::loadView()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("iCloudSavedSubView"));
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    m_mainLabel = new QLabel(box);
    m_mainLabel->setObjectName(QStringLiteral("mainLabel"));
    QFont font = m_mainLabel->font();
    font.setPointSize(16);
    m_mainLabel->setFont(font);
    m_subLabel = new QLabel(box);
    m_subLabel->setObjectName(QStringLiteral("subLabel"));
    m_subLabel->setStyleSheet(QStringLiteral("color: #8a8f99;"));
    titles->addWidget(m_mainLabel);
    titles->addWidget(m_subLabel);
    head->addLayout(titles, 1);
    m_closeButton = new VXButton(box);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(28, 28);
    m_closeButton->setFocusPolicy(Qt::StrongFocus);
    head->addWidget(m_closeButton, 0, Qt::AlignTop);
    layout->addLayout(head);

    auto *header = new QWidget(box);
    header->setObjectName(QStringLiteral("headerRow"));
    header->setStyleSheet(QStringLiteral("#headerRow { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                         "stop:0 #FEFEFE, stop:1 #CCCCCC); }"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(40, 4, 12, 4);
    headerLayout->addWidget(cell(header, loc("Date"), kDateWidth, "Column1"));
    headerLayout->addWidget(cell(header, loc("Time"), kTimeWidth, "Column2"));
    headerLayout->addWidget(cell(header, loc("Size"), kSizeWidth, "Column3"));
    headerLayout->addStretch(1);
    layout->addWidget(header);

    m_scrollArea = new QScrollArea(box);
    m_scrollArea->setObjectName(QStringLiteral("scrollView"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_listView = new QWidget;
    m_listView->setObjectName(QStringLiteral("tableView"));
    m_listView->setAutoFillBackground(true);
    // The list reuses the white palette of the box, since it fills its own background inside the
    // scroll area.
    m_listView->setPalette(palette);
    m_listLayout = new QVBoxLayout(m_listView);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // This stretch stays the last item of the layout. Rows are inserted before it and so gather at
    // the top when they don't fill the area.
    m_listLayout->addStretch(1);
    m_scrollArea->setWidget(m_listView);
    layout->addWidget(m_scrollArea, 1);
    return box;
}

// Order matters here: the manager must exist before the list is loaded, and the list must be
// loaded before the rows and the count line are made from it.
void iCloudSavedSubViewController::viewDidLoad()
{
    m_backupFileManager = std::make_shared<BackupFileManager>();
    const QSize size(28, 28);
    const qreal dpr = m_closeButton->devicePixelRatioF();
    m_closeButton->setButtonStateImageWithNormal(
        ImageStore::pixmap(QStringLiteral("window_close_n"), size, dpr),
        ImageStore::pixmap(QStringLiteral("window_close_hp"), size, dpr),
        ImageStore::pixmap(QStringLiteral("window_close_hp"), size, dpr),
        ImageStore::pixmap(QStringLiteral("window_close_d"), size, dpr));
    m_closeButton->setToolTip(loc("Close"));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeAction(); });
    m_mainLabel->setText(loc("Select an iCloud backup to scan."));
    loadBackupList();
    rebuildRows();
    updateCountLine();
}

// Fills the manager with the folders saved for the signed-in account. Without an account it
// returns early, so the box shows no rows and a count of 0.
void iCloudSavedSubViewController::loadBackupList()
{
    const QString account = iCloudLoginManager::shared()->account();
    if (account.isEmpty()) {
        log(QStringLiteral("saved iCloud downloads: no Apple ID signed in"));
        return;
    }
    // Called for its effect alone; the returned path isn't needed, as the folders to list come
    // from the login manager.
    GlobalFunction::iCloudBackupPath(); // made when missing
    for (const QString &path : iCloudLoginManager::shared()->savedBackupFolders(account))
        m_backupFileManager->addEntityWithPath(path);
    // The false asks for descending order, which puts the newest date in row 0.
    if (m_backupFileManager->count() > 0)
        m_backupFileManager->sortUsingDescriptors({VXSortDescriptor {QStringLiteral("date"), false}});
    if (Helper::isConnectNetwork())
        UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudBackupList"),
            QString::number(m_backupFileManager->count()));
}

// Gives an empty list before viewDidLoad() has made the manager.
QStringList iCloudSavedSubViewController::listedPaths() const
{
    QStringList paths;
    if (!m_backupFileManager)
        return paths;
    for (const BackupFileEntityPtr &entity : m_backupFileManager->entities())
        paths.append(entity->path());
    return paths;
}

void iCloudSavedSubViewController::updateCountLine()
{
    const qint64 count = m_backupFileManager ? m_backupFileManager->count() : 0;
    // The number replaces the letters xx, so a count of 3 gives "3 scan sessions in total". A
    // translation has to keep the xx, or the number is lost.
    m_subLabel->setText(
        loc("xx scan sessions in total").replace(QStringLiteral("xx"), QString::number(count)));
}

// Throws all rows away and makes them anew from the manager's list, so that row numbers and object
// names fit the entities again. The rows are deleted at once, not with deleteLater(), so calling
// this directly from a row button's click would destroy the button while it is still sending its
// signal.
void iCloudSavedSubViewController::rebuildRows()
{
    for (const QPointer<QWidget> &row : std::as_const(m_rows))
        delete row.data();
    m_rows.clear();
    const int count = int(m_backupFileManager->count());
    for (int row = 0; row < count; ++row) {
        QWidget *view = makeRow(row);
        m_listLayout->insertWidget(row, view);
        m_rows.append(view);
    }
    // Tab goes along the rows: Delete, then Import Scan.
    QWidget *previous = m_closeButton;
    for (int row = 0; row < count; ++row) {
        // setTabOrder() links just two widgets, so previous carries the end of the chain into the
        // next row. Two rows give: close, Delete 0, Import Scan 0, Delete 1, Import Scan 1.
        QWidget::setTabOrder(previous, deleteButton(row));
        QWidget::setTabOrder(deleteButton(row), scanButton(row));
        previous = scanButton(row);
    }
}

// Builds the widget of one entity and asks for its size. The caller puts it into the layout and
// into m_rows; until then deleteButton() and scanButton() don't find it.
QWidget *iCloudSavedSubViewController::makeRow(int row)
{
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    auto *view = new QWidget(m_listView);
    view->setObjectName(QStringLiteral("row%1").arg(row));
    view->setFixedHeight(40);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, row % 2 == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF6, 0xF7, 0xFB));
    view->setPalette(palette);
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(40, 0, 12, 0);
    const QString date = entity->strDate();
    auto *sizeLabel = cell(view, entity->strSize(), kSizeWidth, "Column3");
    // The text is cut by position: ten characters for the date, one separator dropped, the rest
    // for the time. A text such as "2024-01-31 09:30" gives "2024-01-31" and "09:30", so a change
    // to the format of strDate() must be followed here.
    layout->addWidget(cell(view, date.left(10), kDateWidth, "Column1"));
    layout->addWidget(cell(view, date.mid(11), kTimeWidth, "Column2"));
    layout->addWidget(sizeLabel);
    layout->addStretch(1);
    auto *remove
        = linkButton(view, loc("Delete"), QColor(0x55, 0x57, 0x5A), QColor(0x16, 0x95, 0xF7), "deleteButton");
    auto *scan = linkButton(
        view, loc("Import Scan"), QColor(0x16, 0x95, 0xF7), QColor(0x06, 0x85, 0xE7), "scanButton");
    layout->addWidget(remove);
    layout->addWidget(scan);
    // The handlers hold the entity and look up its index at the click, instead of keeping the row
    // number from when the row was made.
    connect(remove, &QAbstractButton::clicked, this,
        [this, entity] { deleteAction(int(m_backupFileManager->indexOfEntity(entity))); });
    connect(scan, &QAbstractButton::clicked, this,
        [this, entity] { scanAction(int(m_backupFileManager->indexOfEntity(entity))); });

    // The size is measured once in the background; the cell shows it then.
    QPointer<iCloudSavedSubViewController> self(this);
    QPointer<QLabel> target(sizeLabel);
    // Held weakly so that this callback doesn't itself keep the list alive; lock() gives null once
    // the list has gone.
    std::weak_ptr<BackupFileManager> manager = m_backupFileManager;
    m_backupFileManager->loadBackupSize(entity, [self, target, entity, manager](bool fresh) {
        // Nothing is posted in this case. A size that is already known reaches the cell through
        // the check after this call.
        if (!fresh)
            return;
        Dispatch::toMain(nullptr, [self, target, entity, manager] {
            std::shared_ptr<BackupFileManager> list = manager.lock();
            // Tested on the GUI thread, just before use, because the box or the row may have gone
            // since the request. After a rebuild the old label no longer exists, so a late result
            // stops here; the new row has made its own request.
            if (!self || !target || !list)
                return;
            const qint64 index = list->indexOfEntity(entity);
            log(QStringLiteral("saved iCloud download size measured, row %1").arg(index));
            // The entity is no longer in the list, so there is no row to report.
            if (index < 0)
                return;
            target->setText(entity->strSize());
            Q_EMIT self->sizeShown(int(index));
        });
    });
    // The label was filled before the request, so it is set again if a size is there by now.
    if (entity->size() > 0)
        sizeLabel->setText(entity->strSize());
    return view;
}

// The header cells carry the same object names, so the search must start at the row's widget, not
// at the box. A row out of range or already destroyed gives an empty list.
QList<QLabel *> iCloudSavedSubViewController::rowLabels(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row))
        return {};
    QWidget *view = m_rows.at(row);
    return {view->findChild<QLabel *>(QStringLiteral("Column1")),
        view->findChild<QLabel *>(QStringLiteral("Column2")),
        view->findChild<QLabel *>(QStringLiteral("Column3"))};
}

// Gives null for a row that is out of range or destroyed, so callers have to test the result.
QKColorButton *iCloudSavedSubViewController::deleteButton(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row)
        ? m_rows.at(row)->findChild<QKColorButton *>(QStringLiteral("deleteButton"))
        : nullptr;
}

QKColorButton *iCloudSavedSubViewController::scanButton(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row)
        ? m_rows.at(row)->findChild<QKColorButton *>(QStringLiteral("scanButton"))
        : nullptr;
}

// The box doesn't hide itself; taking it off the screen is left to the owner's block.
void iCloudSavedSubViewController::closeAction()
{
    if (m_closeBlock)
        m_closeBlock();
}

// Asks first, then deletes in the background and refreshes the list in the callback. Answer 0 with
// an entity at that row goes on; anything else leaves the download alone.
void iCloudSavedSubViewController::deleteAction(int row)
{
    UsageEvent::reportCoreFunction(QString(), QStringLiteral("iCloud"), 0, UsageCategory::ScanRecord,
        QStringLiteral("ClickDelete"), {QStringLiteral("NULL")});
    log(QStringLiteral("delete saved iCloud download, row %1").arg(row));
    const qint64 answer = MessageWindowController::showMessage(
        loc("This download will be deleted from this computer and cannot be restored. Are you sure you want "
            "to continue?"),
        QString(), 1, loc("Cancel"), loc("Continue"));
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    if (answer != 0 || !entity) {
        updateCountLine();
        return;
    }
    // The folder is deleted on a worker; the row stays (its buttons off) until
    // the outcome comes back, and goes only once its folder is gone.
    for (QKColorButton *button : {deleteButton(row), scanButton(row)}) {
        if (button)
            button->setEnabled(false);
    }
    removeSavedDownload(entity, [this, entity](bool removed) {
        if (removed) {
            // Works on a copy of the list and sets it back. Entities are compared by pointer, so
            // just this entry goes, even if another had the same path. With three rows, removing
            // row 0 makes the old row 1 the new row 0.
            QList<BackupFileEntityPtr> rest = m_backupFileManager->entities();
            rest.removeAll(entity);
            m_backupFileManager->setEntities(rest);
        }
        // Needed after a failure too: the new row comes with enabled buttons, so the user can try
        // again.
        rebuildRows();
        updateCountLine();
        log(QStringLiteral("delete saved iCloud download ended"));
        if (!removed)
            MessageWindowController::showMessage(
                loc("This saved download could not be deleted. It is still listed; check that you may change "
                    "its folder and try again."),
                QString(), 1, loc("OK"));
    });
}

void iCloudSavedSubViewController::removeSavedDownload(
    const BackupFileEntityPtr &entity, std::function<void(bool removed)> done)
{
    // Taken before the worker starts, so the worker uses its own copy of the path and doesn't read
    // the entity.
    const QString path = entity->path();
    Dispatch::async([this, path, done = std::move(done)] {
        const bool removed = iCloudLoginManager::shared()->removeSavedBackup(path);
        // Dropped when the box went meanwhile; the deletion itself is done.
        Dispatch::toMain(this, [done, removed] { done(removed); });
    });
}

void iCloudSavedSubViewController::scanAction(int row)
{
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    if (!entity)
        return;
    // Set before the block runs, because the block takes no arguments and its receiver gets the
    // choice from selectPath(). A row without an entity returns earlier and leaves the last path
    // as it was.
    m_selectPath = entity->path();
    if (m_scanBlock)
        m_scanBlock();
}
