/*
 * Builds the page with six data-type tiles, keeps the chosen tiles as one bit mask and reads how
 * many items each chosen type holds. After a change the mask is rebuilt from the tiles. A count
 * run checks the account on a worker, then starts one task per chosen tile; the answers return to
 * the main thread, where setCount fills a tile and endCountRun closes the run. A generation number
 * shared with the tasks drops answers made stale by a later run, sign-out or destruction. A
 * download asked for during a run waits for its end.
 */
#include "iCloudSelectViewController.h"

#include "RecoverFromiCloudViewController.h"
#include "iCloudSelectView.h"
#include "private/KeyLinkField.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/QKColorButton.h"
#include "iCloudClient/LocaliCloudDataParser.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKLibrary/VXTButton.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace {

// category is the full mask the tile adds to the selection, while bit is enough to test for it.
// They differ for Photos: it adds 0x6 but is tested by 0x2, so a mask of 0x4 alone does not count
// as Photos. report is the untranslated name for logs and usage events; title goes through loc()
// before display.
struct Tile
{
    qint32 category;
    qint32 bit; // the one bit that tells whether the tile is chosen
    iCloudType kind;
    const char *image;
    const char *title;
    const char *report;
};

// Tile order: the order of the tiles, their counts and the count tasks.
const Tile kTiles[6] = {
    {0x10000000, 0x10000000, iCloudType_DISK, "type_icloud", "iCloud Drive", "iCloud"},
    {0x6, 0x2, iCloudType_PHOTO, "type_photo", "Photos", "Photo"},
    {0x8, 0x8, iCloudType_CONTACT, "type_contact", "Contacts", "Contact"},
    {0x100, 0x100, iCloudType_NOTE, "type_note", "Notes", "Note"},
    {0x200, 0x200, iCloudType_REMINDER, "type_reminder", "Reminders", "Reminder"},
    {0x400, 0x400, iCloudType_CALENDAR, "type_calendar", "Calendar", "Calendar"},
};

// Milliseconds; atomic because the setter and the worker that sleeps on it can run on different
// threads.
std::atomic<int> g_accountFailDelay {4000};

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

void styleBlueButton(VXTButton *button, const QString &title, bool filled)
{
    const QColor main(0x16, 0x95, 0xF7);
    QFont font = button->font();
    font.setPointSize(14);
    button->setTitleFont(font);
    button->setCornerRadius(2);
    button->setText(title);
    button->setMinimumSize(120, 36);
    button->setFocusPolicy(Qt::StrongFocus);
    if (filled) {
        button->setBorderWidth(0);
        const QColor pressed(0x12, 0x91, 0xF0);
        button->setFillColors(main, pressed, pressed, QColor(204, 204, 204));
        button->setTitleColors(Qt::white, Qt::white, Qt::white, Qt::white);
    } else {
        QColor faded = main;
        faded.setAlphaF(0.3);
        button->setBorderWidth(1.5);
        button->setBorderColors(faded, main, main, QColor(204, 204, 204));
        button->setFillColors(Qt::white, Qt::white, Qt::white, Qt::white);
        button->setTitleColors(main, main, main, QColor(153, 153, 153));
    }
}

} // namespace

iCloudSelectViewController::iCloudSelectViewController(QObject *parent)
    : ViewController(parent)
{
    for (int i = 0; i < 6; ++i)
        m_dataCountArray.append(0);
}

iCloudSelectViewController::~iCloudSelectViewController()
{
    // The tasks hold their own reference to the counter, so it outlives this object; the new
    // number makes their pending answers stale.
    m_generation->fetch_add(1);
}

void iCloudSelectViewController::setAccountFailDelayForTesting(int msecs)
{
    // A negative value restores the 4000 ms default; 0 is kept and means no wait.
    g_accountFailDelay.store(msecs < 0 ? 4000 : msecs);
}

bool iCloudSelectViewController::chosen(qint32 categories, int index)
{
    return (categories & kTiles[index].bit) != 0;
}

KUILinkTextField *iCloudSelectViewController::logoutLabel() const
{
    return m_logoutLabel;
}

QList<iCloudSelectView *> iCloudSelectViewController::selectViewArray() const
{
    QList<iCloudSelectView *> tiles;
    for (const QPointer<iCloudSelectView> &tile : m_selectViewArray)
        tiles.append(tile.data());
    return tiles;
}

QWidget *iCloudSelectViewController::loadView()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("iCloudSelectView"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 16, 40, 8);
    layout->setSpacing(10);

    auto *head = new QHBoxLayout;
    m_titleLabel = new QLabel(page);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setWordWrap(true);
    head->addWidget(m_titleLabel, 1);
    m_accountLabel = new QLabel(page);
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    // A QLabel otherwise guesses the format, and an account name that looks like markup would be
    // rendered as rich text.
    m_accountLabel->setTextFormat(Qt::PlainText);
    m_logoutLabel = new KeyLinkField(page);
    m_logoutLabel->setObjectName(QStringLiteral("logoutLabel"));
    head->addWidget(m_accountLabel);
    head->addWidget(m_logoutLabel);
    layout->addLayout(head);

    auto *tools = new QHBoxLayout;
    m_checkAllBtn = new KPMCheckBox(page);
    m_checkAllBtn->setObjectName(QStringLiteral("checkAllBtn"));
    m_checkAllBtn->setAllowsMixedState(true);
    m_checkAllBtn->setFocusPolicy(Qt::StrongFocus);
    tools->addWidget(m_checkAllBtn);
    tools->addStretch(1);
    m_refreshSpinner = new QLabel(page);
    m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
    m_refreshSpinner->setFixedSize(16, 16);
    m_refreshSpinner->setPixmap(ImageStore::pixmap(QStringLiteral("refresh_loading"), QSize(16, 16)));
    m_refreshSpinner->hide();
    m_refreshButton = new QKColorButton(page);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    GlobalFunction::setBorderColorBtn(m_refreshButton);
    m_viewBtn = new QKColorButton(page);
    m_viewBtn->setObjectName(QStringLiteral("viewBtn"));
    GlobalFunction::setBorderColorBtn(m_viewBtn);
    tools->addWidget(m_refreshSpinner);
    tools->addWidget(m_refreshButton);
    tools->addWidget(m_viewBtn);
    layout->addLayout(tools);

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // The position in m_selectViewArray must equal the index in kTiles, because counts, titles and
    // bits are looked up by it. Three tiles go in a row: index 4 lands in row 1, column 1 and is
    // named selectView5.
    for (int i = 0; i < 6; ++i) {
        auto *tile = new iCloudSelectView(page);
        tile->setObjectName(QStringLiteral("selectView%1").arg(i + 1));
        grid->addWidget(tile, i / 3, i % 3);
        m_selectViewArray.append(tile);
    }
    layout->addLayout(grid, 1);

    m_buttonRow = new QWidget(page);
    m_buttonRow->setObjectName(QStringLiteral("buttonRow"));
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    m_backButton = new VXTButton(page);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_scanButton = new VXTButton(page);
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_scanButton);
    layout->addWidget(m_buttonRow);
    return page;
}

void iCloudSelectViewController::viewDidLoad()
{
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(16);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("color: rgb(17, 17, 17);"));
    m_titleLabel->setText(loc("Please select the data type you would like to recover."));
    m_checkAllBtn->setText(loc("Select All"));
    m_accountLabel->setStyleSheet(QStringLiteral("color: #55575A;"));
    m_logoutLabel->showLink(loc("Log out"), ColorManager::mainColor(), [this] { singleOut(); });
    refreshAccountLine();
    m_viewBtn->setText(loc("View saved iCloud data"));
    m_viewBtn->setMinimumHeight(30);
    m_refreshButton->setText(loc("refresh"));
    m_refreshButton->setMinimumHeight(30);
    styleBlueButton(m_backButton, loc("Back"), false);
    styleBlueButton(m_scanButton, loc("Scan"), true);
    connect(m_checkAllBtn, &QAbstractButton::clicked, this, [this] { checkAllAction(); });
    connect(m_viewBtn, &QAbstractButton::clicked, this, [this] { viewAction(); });
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { reloadingData(); });
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    connect(m_scanButton, &QAbstractButton::clicked, this, [this] { scanAction(); });
    initSelectViewUI();
    m_selectViewArray.first()->setNewHidden(false);
}

void iCloudSelectViewController::refreshAccountLine()
{
    m_accountLabel->setText(iCloudLoginManager::shared()->account());
}

void iCloudSelectViewController::setupVCButtons(RecoverFromiCloudViewController *module)
{
    if (module && module->nextButton())
        module->nextButton()->setText(loc("Download"));
    // In the module, its own bar holds Home and Download: the page's Back and
    // Scan would repeat them.
    view();
    m_buttonRow->setVisible(!module);
}

// Puts the tiles back to their starting state, at load and again after sign-out: chosen, no
// spinner, no failure tooltip. The mask is computed once after the loop, when each tile has its
// category; the result is 0x1000070E, equal to kAllCategories.
void iCloudSelectViewController::initSelectViewUI()
{
    for (int i = 0; i < m_selectViewArray.size(); ++i) {
        iCloudSelectView *tile = m_selectViewArray.at(i);
        tile->setSelected(true);
        tile->setLoading(false);
        tile->setToolTip(QString());
        tile->setupState(1, QString::fromLatin1(kTiles[i].image), loc(kTiles[i].title));
        tile->setBackupCategory(kTiles[i].category);
        tile->setActionBlock([this] { updateBackupCategory(); });
    }
    updateBackupCategory();
}

// ORs the categories of the selected tiles and derives the select-all box from the same pass.
// Photos and Notes together give 0x6 | 0x100 = 0x106, with states 0, 1, 0, 1, 0, 0 in tile order.
void iCloudSelectViewController::updateBackupCategory()
{
    qint32 type = 0;
    QList<QVariant> states;
    for (const QPointer<iCloudSelectView> &tile : m_selectViewArray) {
        if (tile->selected())
            type |= tile->backupCategory();
        states.append(tile->selected() ? 1 : 0);
    }
    m_selectType = type;
    m_checkAllBtn->setState(int(KPMCommonFunction::updateCheckAllStateWithStates(states)));
}

void iCloudSelectViewController::setupType(qint32 categories)
{
    view();
    m_selectType = categories;
    // A tile is selected only if all its bits are present, and the call below then rebuilds
    // m_selectType from the tiles, so bits that complete no tile are lost. A mask of 0x102 selects
    // Notes alone and ends as 0x100, because Photos needs both bits of 0x6.
    for (const QPointer<iCloudSelectView> &tile : m_selectViewArray)
        tile->setSelected((tile->backupCategory() & categories) == tile->backupCategory());
    updateBackupCategory();
}

void iCloudSelectViewController::checkAllAction()
{
    // A click that leaves the box in the mixed state (-1) counts as select all, so the tiles are
    // set either all on or all off.
    if (m_checkAllBtn->state() == -1)
        m_checkAllBtn->setState(1);
    const bool on = m_checkAllBtn->state() == 1;
    for (const QPointer<iCloudSelectView> &tile : m_selectViewArray)
        tile->setSelected(on);
    updateBackupCategory();
}

// m_counting is also a gate: it makes reloadingData ignore a second request and nextButtonAction
// postpone the download. Scan is disabled during the run, so a click on it cannot report half-read
// counts.
void iCloudSelectViewController::setRunning(bool running)
{
    m_counting = running;
    m_refreshButton->setEnabled(!running);
    m_refreshSpinner->setVisible(running);
    if (running)
        GlobalFunction::addAnimation(m_refreshSpinner, false);
    else
        GlobalFunction::removeAnimation(m_refreshSpinner);
    m_scanButton->setEnabled(!running);
}

// Does nothing when no tile is chosen or a run is going; countFinished is then not emitted for
// this call.
void iCloudSelectViewController::reloadingData()
{
    view();
    // Read after view(), because loading the page selects the tiles. The copy fixes the tiles of
    // this run even if the user changes the selection meanwhile.
    const qint32 categories = m_selectType;
    if (categories == 0 || m_counting)
        return;
    for (int i = 0; i < m_selectViewArray.size(); ++i) {
        if (chosen(categories, i))
            m_selectViewArray.at(i)->setLoading(true);
    }
    setRunning(true);
    // fetch_add returns the old number, so the first run turns 0 into 1 and carries 1. Later steps
    // on the main thread compare their number with the current one before they touch members.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    std::shared_ptr<std::atomic<quint64>> current = m_generation;
    QPointer<iCloudSelectViewController> self(this);
    Dispatch::async([self, current, generation, categories] {
        iCloudLoginManager *client = iCloudLoginManager::shared();
        client->reset();
        if (client->queryAccountInfo()) {
            Dispatch::toMain(nullptr, [self, current, generation, categories] {
                if (self && current->load() == generation)
                    self->getDataCount(categories);
            });
            return;
        }
        log(QStringLiteral("iCloud account check failed; the counts are not read"));
        // The wait blocks the worker, not the GUI; the chosen tiles keep their spinners until the
        // block below ends the run.
        QThread::msleep(ulong(g_accountFailDelay.load()));
        Dispatch::toMain(nullptr, [self, current, generation, categories] {
            if (!self || current->load() != generation)
                return;
            for (int i = 0; i < self->m_selectViewArray.size(); ++i) {
                if (chosen(categories, i))
                    self->m_selectViewArray.at(i)->setLoading(false);
            }
            self->setRunning(false);
            // A download that waited for this run is dropped when the account check fails; it is
            // not started later.
            self->m_downloadPending = false;
            Q_EMIT self->countFinished();
        });
    });
}

// Runs on the main thread once the account check has passed. The old results are cleared first, so
// a tile outside categories ends with 0 and not with the count of an earlier run.
void iCloudSelectViewController::getDataCount(qint32 categories)
{
    m_runStarted = QDateTime::currentMSecsSinceEpoch();
    m_runCategories = categories;
    for (qint64 &count : m_dataCountArray)
        count = 0;
    m_failMark = 0;
    QList<int> tiles;
    for (int i = 0; i < 6; ++i) {
        if (chosen(categories, i))
            tiles.append(i);
    }
    // The tasks still to finish. fetch_sub returns the value before the subtraction, so with three
    // tiles the tasks see 3, 2 and 1, and the one that sees 1 posts the end of the run. That
    // happens once, whatever order the tasks finish in.
    auto remaining = std::make_shared<std::atomic<int>>(int(tiles.size()));
    const quint64 generation = m_generation->load();
    std::shared_ptr<std::atomic<quint64>> current = m_generation;
    QPointer<iCloudSelectViewController> self(this);
    auto finish = [self, current, generation] {
        if (self && current->load() == generation)
            self->endCountRun();
    };
    // With no task, nothing would bring remaining down, so the end is posted directly. A mask
    // without any tile's bit, such as 0x4, gets here.
    if (tiles.isEmpty()) {
        Dispatch::toMain(nullptr, finish);
        return;
    }
    for (int index : std::as_const(tiles)) {
        log(QStringLiteral("iCloud count: %1").arg(QLatin1String(kTiles[index].report)));
        Dispatch::async([self, current, generation, index, remaining, finish] {
            qint64 count = iCloudLoginManager::shared()->getDataCountWithType(kTiles[index].kind);
            // A failed account count stays a failure: the computer's own Drive
            // files are added only to a count that was read.
            if (kTiles[index].kind == iCloudType_DISK && count >= 0)
                count += LocaliCloudDataParser::shared()->getFileCount();
            log(QStringLiteral("iCloud count %1: %2").arg(QLatin1String(kTiles[index].report)).arg(count));
            Dispatch::toMain(nullptr, [self, current, generation, index, count] {
                if (self && current->load() == generation)
                    self->setCount(index, count);
            });
            // The last task posts the end after every update was posted.
            if (remaining->fetch_sub(1) == 1)
                Dispatch::toMain(nullptr, finish);
        });
    }
}

// A negative count is a failure: it stays negative in m_dataCountArray and in the title, but
// becomes 0 in the unsigned m_iCloudDiskCount, where -1 would turn into a huge number. A single
// failure sets m_failMark for the whole run.
void iCloudSelectViewController::setCount(int index, qint64 count)
{
    m_dataCountArray[index] = count;
    if (index == 0)
        m_iCloudDiskCount = count < 0 ? 0 : quint64(count);
    if (count < 0)
        m_failMark = -1;
    iCloudSelectView *tile = m_selectViewArray.at(index);
    tile->setLoading(false);
    tile->setStringValue(QStringLiteral("%1(%2)").arg(loc(kTiles[index].title)).arg(count));
    tile->setToolTip(count < 0 ? loc("The number of items could not be read.") : QString());
}

void iCloudSelectViewController::endCountRun()
{
    setRunning(false);
    // Integer division drops the remainder: 3900 ms is reported as 3. The clock started in
    // getDataCount, so the account check is not included.
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_runStarted) / 1000;
    QStringList marks;
    QStringList counts;
    for (int i = 0; i < 6; ++i) {
        const qint64 count = m_dataCountArray.at(i);
        marks.append(QStringLiteral("%1(%2)").arg(QLatin1String(kTiles[i].report)).arg(count == -1 ? -1 : 1));
        counts.append(QStringLiteral("%1(%2)").arg(QLatin1String(kTiles[i].report)).arg(count));
    }
    // Four parts joined by underscores: time, overall result, a mark per tile, a count per tile.
    // With 20 Drive files and 5 photos after 3 seconds the text begins 3_Success_iCloud(1);
    // Photo(1) and its last part begins iCloud(20); Photo(5). Tiles that were not chosen appear
    // with mark 1 and count 0.
    const QStringList values {QString::number(seconds),
        m_failMark == 0 ? QStringLiteral("Success") : QStringLiteral("Fail"),
        marks.join(QStringLiteral("; ")), counts.join(QStringLiteral("; "))};
    UsageEvent::send(UsageCategory::iCloud, QStringLiteral("ResultRead"), values.join(QLatin1Char('_')));
    Q_EMIT countFinished();
    // The flag is cleared before the block runs, so one request starts one download. The selection
    // is tested again because the user may have cleared the tiles while the counts were read.
    if (m_downloadPending) {
        m_downloadPending = false;
        if (m_selectType != 0 && m_jumpVcBlock)
            m_jumpVcBlock(2);
    }
}

// Returns true also when the download is only postponed; endCountRun then starts it with the
// selection of that moment. Returns false when nothing is chosen, after telling the user.
bool iCloudSelectViewController::nextButtonAction()
{
    if (m_selectType != 0) {
        // The download's scan of this computer's Drive folder must not overlap
        // a count that still reads it: the download starts when the count ends.
        if (m_counting) {
            m_downloadPending = true;
            return true;
        }
        if (m_jumpVcBlock)
            m_jumpVcBlock(2);
        return true;
    }
    if (Helper::isConnectNetwork())
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("ClickDownload"), QStringLiteral("Null"));
    MessageWindowController::showMessage(
        loc("Please select the data type you would like to recover."), QString(), 1, loc("OK"));
    return false;
}

// The label lists the chosen types with their last counts, for example iCloud(20) Photo(5); before
// a first run the counts are 0. The events are sent even if nextButtonAction then finds nothing
// chosen.
void iCloudSelectViewController::scanAction()
{
    QString label;
    if (m_selectType & kTiles[0].bit)
        label = QStringLiteral("iCloud(%1)").arg(m_dataCountArray.at(0));
    for (int i = 1; i < 6; ++i) {
        if (m_selectType & kTiles[i].bit)
            label = QStringLiteral("%1 %2(%3)")
                        .arg(label, QLatin1String(kTiles[i].report))
                        .arg(m_dataCountArray.at(i));
    }
    UsageEvent::reportCoreFunction(
        QString(), QStringLiteral("iCloud"), 0, UsageCategory::iCloud, QStringLiteral("ClickScan"), {label});
    UsageEvent::reportCoreFunction(QString(), QStringLiteral("iCloud"), 0, UsageCategory::iCloud,
        QStringLiteral("TriggerScanBegin"), {label});
    nextButtonAction();
}

void iCloudSelectViewController::viewAction()
{
    if (m_jumpVcBlock)
        m_jumpVcBlock(3);
}

void iCloudSelectViewController::backAction()
{
    if (m_backHomeBlock)
        m_backHomeBlock();
}

void iCloudSelectViewController::singleOut()
{
    // Answers of a running count belong to the account that is leaving.
    m_generation->fetch_add(1);
    m_downloadPending = false;
    // The dropped answers will not reach endCountRun, so the run has to be closed here; otherwise
    // Refresh and Scan would stay disabled.
    setRunning(false);
    iCloudLoginManager::shared()->signout();
    iCloudLoginManager::shared()->reset();
    // The jump block may destroy this controller, so members are used after it only if self is
    // still set.
    QPointer<iCloudSelectViewController> self(this);
    if (m_jumpVcBlock)
        m_jumpVcBlock(0);
    if (self && isViewLoaded()) {
        for (qint64 &count : m_dataCountArray)
            count = 0;
        initSelectViewUI();
        refreshAccountLine();
    }
}
