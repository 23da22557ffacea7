/*
 * Runs the iCloud flow inside one stacked area that shows the sign-in page (0), the category
 * picker (1) or the results screen (2), with m_currentVCType naming the current one. Pages do not
 * switch each other: each receives a jump block that leads back to
 * displayViewControllerWithType(). The saved-downloads list is a box floating over the pages, and
 * a scan started from it opens the same kind of results screen as a fresh download. m_isSave tells
 * those two uses apart, which decides whether closing or leaving must first ask about keeping the
 * data.
 */
#include "RecoverFromiCloudViewController.h"

#include "LoginViewController.h"
#include "iCloudSavedSubViewController.h"
#include "iCloudSelectViewController.h"
#include "private/KeyLinkField.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/MaskView.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKBaseLib/Helper.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Sends a usage event, but drops it without queueing when there is no network.
void sendOnline(const QString &action, const QString &label = QString())
{
    if (!Helper::isConnectNetwork())
        return;
    // The test is for null, not empty: a caller that passes an empty but non-null label still gets
    // the labelled form of the event.
    if (label.isNull())
        UsageEvent::send(UsageCategory::RecoverFromiCloud, action);
    else
        UsageEvent::send(UsageCategory::RecoverFromiCloud, action, label);
}

} // namespace

RecoverFromiCloudViewController::RecoverFromiCloudViewController(QObject *parent)
    : ModuleViewController(parent)
    , m_iCloudDataManager(std::make_unique<iCloudSelectDataManager>())
{ }

// Deleting m_iCloudDataManager needs the complete iCloudSelectDataManager type, which this source
// has.
RecoverFromiCloudViewController::~RecoverFromiCloudViewController() = default;

LoginViewController *RecoverFromiCloudViewController::loginViewController() const
{
    return m_loginViewController.data();
}

// Null until the picker is first shown, and null again once addLoginiCloudView() has dropped it,
// so callers must check.
iCloudSelectViewController *RecoverFromiCloudViewController::selectViewController() const
{
    return m_selectViewController.data();
}

DataDisplayViewController *RecoverFromiCloudViewController::dataDisplayViewController() const
{
    return m_dataDisplayViewController.data();
}

KUILinkTextField *RecoverFromiCloudViewController::saveLinkLabel() const
{
    return m_saveLinkLabel;
}

iCloudSavedSubViewController *RecoverFromiCloudViewController::saveBoxViewController() const
{
    return m_saveBoxViewController.data();
}

QWidget *RecoverFromiCloudViewController::loadView()
{
    m_root = new QWidget;
    m_root->setObjectName(QStringLiteral("RecoverFromiCloudView"));
    m_root->setAutoFillBackground(true);
    QPalette palette = m_root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_root->setPalette(palette);
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mainBox = new QStackedWidget(m_root);
    m_mainBox->setObjectName(QStringLiteral("mainBox"));
    // Stretch 1 gives the pages all spare height; the banner and the button bar below keep their
    // own.
    layout->addWidget(m_mainBox, 1);

    m_bottomBox = new QWidget(m_root);
    m_bottomBox->setObjectName(QStringLiteral("bottomBox"));
    // The #bottomBox selector keeps the colour on the banner itself, so the label and link inside
    // do not inherit the rule.
    m_bottomBox->setStyleSheet(QStringLiteral("#bottomBox { background-color: #D0EAFD; }"));
    auto *banner = new QHBoxLayout(m_bottomBox);
    banner->setContentsMargins(30, 6, 30, 6);
    m_bannerText = new QLabel(m_bottomBox);
    m_bannerText->setObjectName(QStringLiteral("bannerText"));
    m_bannerText->setTextFormat(Qt::PlainText);
    m_saveLinkLabel = new KeyLinkField(m_bottomBox);
    m_saveLinkLabel->setObjectName(QStringLiteral("saveLinkLabel"));
    m_saveLinkLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    banner->addWidget(m_bannerText);
    banner->addWidget(m_saveLinkLabel);
    banner->addStretch(1);
    layout->addWidget(m_bottomBox);

    m_bottomView = new QWidget(m_root);
    m_bottomView->setObjectName(QStringLiteral("bottomView"));
    m_bottomView->setFixedHeight(64);
    auto *bar = new QHBoxLayout(m_bottomView);
    bar->setContentsMargins(30, 12, 30, 12);
    bar->setSpacing(12);
    m_homeButton = new VXButton(m_bottomView);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setFixedSize(32, 32);
    m_homeButton->setFocusPolicy(Qt::StrongFocus);
    m_backButton = new QKColorButton(m_bottomView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    GlobalFunction::setBorderColorBtn(m_backButton);
    m_nextButton = new QKColorButton(m_bottomView);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    GlobalFunction::setDefaultColorBtn(m_nextButton);
    bar->addWidget(m_homeButton);
    bar->addStretch(1);
    bar->addWidget(m_backButton);
    bar->addWidget(m_nextButton);
    layout->addWidget(m_bottomView);

    // A child of the root that is deliberately in no layout: layoutSaveBox() places it by hand so
    // that it can float above the pages.
    m_saveBox = new QWidget(m_root);
    m_saveBox->setObjectName(QStringLiteral("saveBox"));
    auto *saveLayout = new QVBoxLayout(m_saveBox);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    // An explicit hide() is needed, because a child that was never hidden would appear together
    // with its parent.
    m_saveBox->hide();
    // Installed last, since the filter reaches layoutSaveBox() and m_saveBox, which it uses
    // without a null check.
    m_root->installEventFilter(this);
    return m_root;
}

void RecoverFromiCloudViewController::viewDidLoad()
{
    initForms();
    initUI();
    connect(m_homeButton, &QAbstractButton::clicked, this, [this] { homeButtonAction(); });
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { nextButtonAction(); });
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    // An account still known to the login manager skips the sign-in page and opens the picker
    // directly.
    const QString account = iCloudLoginManager::shared()->account();
    if (account.isEmpty())
        addLoginiCloudView();
    else
        addSelectTypeView();
    m_pageBuilt = true;
}

void RecoverFromiCloudViewController::initForms()
{
    m_nextButton->setText(loc("Next"));
    // The width is measured from "Download" although the text is "Next", with 120 as the floor: a
    // measured 150 gives 150, a measured 90 gives 120.
    m_nextButton->setFixedSize(std::max(120, DataDisplayViewController::getButtonWidth(loc("Download"))), 36);
    m_backButton->setText(loc("Back"));
    m_backButton->setFixedSize(std::max(96, DataDisplayViewController::getButtonWidth(loc("Back"))), 36);
    const QSize size(32, 32);
    const qreal dpr = m_homeButton->devicePixelRatioF();
    const QPixmap normal = ImageStore::pixmap(QStringLiteral("home_n"), size, dpr);
    // The first three states share one picture; only the fourth uses "home_d".
    m_homeButton->setButtonStateImageWithNormal(
        normal, normal, normal, ImageStore::pixmap(QStringLiteral("home_d"), size, dpr));
    m_homeButton->setToolTip(loc("Home"));
}

void RecoverFromiCloudViewController::initUI()
{
    m_bannerText->setText(loc(
        "Tips: scan history available, which could be recovered after being imported (no need to rescan)"));
    m_saveLinkLabel->showLink(
        loc("Import Scan Session"), QColor(0x16, 0x95, 0xF7), [this] { showSavedList(); });
    // One line: the link is drawn in 12 points.
    QFont linkFont = m_saveLinkLabel->font();
    linkFont.setPointSize(12);
    // The width is fixed from the text plus 16 pixels of slack, measured with a copy of the font
    // set to the drawn size: a text 110 wide gives a field of 126.
    m_saveLinkLabel->setFixedWidth(QFontMetrics(linkFont).horizontalAdvance(loc("Import Scan Session")) + 16);
    m_bottomBox->hide();
}

bool RecoverFromiCloudViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The save box and the dark mask are outside any layout, so each resize of the root has to
    // place them again.
    if (watched == m_root && event->type() == QEvent::Resize)
        layoutSaveBox();
    // Escape, unhandled wherever the focus is on the page, closes the
    // saved-downloads box.
    if (watched == m_root && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_saveBox->isVisible()
        && m_saveBoxViewController) {
        m_saveBoxViewController->closeAction();
        // Returning true consumes the key, so Escape does nothing further once it has closed the
        // box.
        return true;
    }
    return ModuleViewController::eventFilter(watched, event);
}

// Centres the box horizontally and keeps it 40 pixels above the bottom edge, at most 760 by 460. A
// 1000 by 700 page gives 760 by 460 at (120, 200); a 600 by 400 page gives 520 by 320 at (40, 40).
void RecoverFromiCloudViewController::layoutSaveBox()
{
    if (!m_root)
        return;
    const QRect area = m_root->rect();
    const int width = std::min(area.width() - 80, 760);
    const int height = std::min(area.height() - 80, 460);
    m_saveBox->setGeometry((area.width() - width) / 2, area.height() - height - 40, width, height);
    if (m_blackView)
        m_blackView->setGeometry(area);
}

void RecoverFromiCloudViewController::showSetup()
{
    ++m_showSetupCount;
    // The page-shown event is sent only while the sign-in page is current; the counter goes up in
    // either case.
    if (m_currentVCType == 0)
        sendOnline(QStringLiteral("ShowiCloudLoginPage"));
}

// The returned block holds only a guarded pointer, so a page that calls it after this controller
// is gone does nothing.
std::function<void(qint64)> RecoverFromiCloudViewController::addJumpBlock()
{
    QPointer<RecoverFromiCloudViewController> self(this);
    return [self](qint64 type) {
        if (self)
            self->displayViewControllerWithType(type);
    };
}

void RecoverFromiCloudViewController::showPage(QWidget *page)
{
    // Adding is skipped for a page already in the stack, such as a picker that is being returned
    // to; setCurrentWidget() needs the page to be in the stack first.
    if (m_mainBox->indexOf(page) < 0)
        m_mainBox->addWidget(page);
    m_mainBox->setCurrentWidget(page);
}

// The single entry point for page changes. Types 0, 1 and 2 match the values of m_currentVCType; 3
// is a request only, which ends on page 1 with the list open. An unknown type still closes the box
// and hides the banner but keeps the current page.
void RecoverFromiCloudViewController::displayViewControllerWithType(qint64 type)
{
    // Forces the view to load, since everything below uses widgets made in loadView().
    view();
    // Must come before the switch: case 3 opens the box again, and closing it afterwards would
    // undo that.
    showSaveView(false);
    m_bottomBox->hide();
    switch (type) {
    case 0:
        // Going to sign-in from the results screen signs the account out; this has to be tested
        // before addLoginiCloudView() sets m_currentVCType to 0.
        if (m_currentVCType == 2)
            iCloudLoginManager::shared()->signout();
        addLoginiCloudView();
        break;
    case 1:
        addSelectTypeView();
        break;
    case 3:
        // "View saved iCloud data": the picker, with the saved downloads open.
        addSelectTypeView();
        showSavedList();
        break;
    case 2:
        addParseView();
        break;
    default:
        break;
    }
}

void RecoverFromiCloudViewController::addLoginiCloudView()
{
    m_nextButton->hide();
    m_backButton->hide();
    m_bottomBox->hide();
    m_bottomView->show();
    // The sign-in page is rebuilt on every visit, so nothing typed earlier carries over. Deletion
    // is deferred because the jump may have been called from a page that is being removed, whose
    // code is still running.
    if (m_loginViewController) {
        m_mainBox->removeWidget(m_loginViewController->view());
        m_loginViewController->view()->deleteLater();
        m_loginViewController->deleteLater();
    }
    m_loginViewController = new LoginViewController(this);
    m_loginViewController->setJumpVcBlock([jump = addJumpBlock()](int type) { jump(type); });
    QPointer<RecoverFromiCloudViewController> self(this);
    m_loginViewController->setBackActionBlock([self] {
        if (self)
            self->backToHomePage();
    });
    m_prePage = m_currentVCType;
    m_currentVCType = 0;
    showPage(m_loginViewController->view());
    // The next picker starts with every tile chosen and no counts.
    if (m_selectViewController) {
        m_mainBox->removeWidget(m_selectViewController->view());
        m_selectViewController->view()->deleteLater();
        m_selectViewController->deleteLater();
        m_selectViewController = nullptr;
    }
    m_loginViewController->changeParentVCUI(this);
    // Called by hand, after the page is current and knows its module.
    m_loginViewController->viewDidAppear();
}

// Shows the picker, reusing an existing one so that the chosen categories survive a trip to the
// results screen.
void RecoverFromiCloudViewController::addSelectTypeView()
{
    m_nextButton->show();
    m_backButton->hide();
    m_bottomView->show();
    // saveScan() sets this flag; clearing it here makes the next scan count as a live download in
    // dataDisplaySource().
    m_isSave = false;
    showBottomView(0);
    m_bottomBoxToBottom = 0;
    // Read before the picker is created or set up again: an existing picker keeps its choice, a
    // new one starts with all categories. setupType() below puts the value back.
    const qint32 categories = m_selectViewController ? m_selectViewController->selectType()
                                                     : iCloudSelectViewController::kAllCategories;
    if (!m_selectViewController)
        m_selectViewController = new iCloudSelectViewController(this);
    // A fresh manager replaces the old one on each visit, so it must be linked to the picker again
    // through setPreviousVC().
    m_iCloudDataManager = std::make_unique<iCloudSelectDataManager>();
    m_iCloudDataManager->setPreviousVC(m_selectViewController);
    m_selectViewController->setJumpVcBlock(addJumpBlock());
    QPointer<RecoverFromiCloudViewController> self(this);
    m_selectViewController->setBackHomeBlock([self] {
        if (self)
            self->backToHomePage();
    });
    m_selectViewController->setupVCButtons(this);
    m_prePage = m_currentVCType;
    m_currentVCType = 1;
    showPage(m_selectViewController->view());
    m_selectViewController->setupType(categories);
    // Only an arrival from page 0 triggers a read of the account. Coming back from the results
    // (m_prePage 2), or asking for the saved list while on the picker (1), keeps what is already
    // loaded.
    if (m_prePage == 0) {
        m_selectViewController->reloadingData();
        UsageEvent::send(UsageCategory::iCloud, QStringLiteral("TriggerRead"), QStringLiteral("NULL"));
    }
}

// Shared by live and saved scans. It only puts a new screen in front and marks page 2; the caller
// starts the parsing afterwards, on the screen made here.
void RecoverFromiCloudViewController::makeResultsScreen()
{
    DataDisplayViewController::replaceScreen(m_dataDisplayViewController, m_mainBox, this);
    m_dataDisplayViewController->setJumpVcBlock(addJumpBlock());
    m_prePage = m_currentVCType;
    m_currentVCType = 2;
    // The results screen has its own Home and Back.
    m_bottomView->hide();
    showPage(m_dataDisplayViewController->view());
}

void RecoverFromiCloudViewController::addParseView()
{
    // A new download has not been asked about yet, so askToKeepDownload() must be free to ask
    // again.
    m_downloadAnswered = false;
    m_bottomBox->hide();
    m_bottomBoxToBottom = 50;
    makeResultsScreen();
    // Without a manager the selection falls back to 0, meaning no category bit is set.
    const qint32 categories = m_iCloudDataManager ? m_iCloudDataManager->selectType() : 0;
    collectionGAWithType(categories);
    m_dataDisplayViewController->startParseiCloudWithSelectedCategory(BackupCategory(categories));
}

// Builds the event label by joining the text of each set bit, in table order rather than bit
// order. For 0xA, which is 0x8 and 0x2, the result is "/Contact/Photo". Bits that are not in the
// table add nothing.
void RecoverFromiCloudViewController::collectionGAWithType(qint32 categories)
{
    QString label;
    const std::pair<qint32, const char *> parts[] = {{0x8, "/Contact"}, {0x400, "/Calendar_Attachments"},
        {0x100, "/Note_Attachements"}, {0x200, "/Reminder"}, {0x2, "/Photo"}, {0x4, "/Photo Video"}};
    for (const auto &[bit, text] : parts) {
        if (categories & bit)
            label += QLatin1String(text);
    }
    // When no bit matched, label is still null and sendOnline() would drop the argument, so a
    // non-null string is passed in its place.
    sendOnline(QStringLiteral("ClickDownload"), label.isNull() ? QString(QLatin1String("")) : label);
}

void RecoverFromiCloudViewController::saveScan()
{
    // Taken before makeResultsScreen(), which sets m_currentVCType to 2 and would turn every label
    // into "Scan".
    const QString label = m_currentVCType == 1 ? QStringLiteral("PreRead") : QStringLiteral("Scan");
    UsageEvent::reportCoreFunction(QString(), QStringLiteral("iCloud"), 0, UsageCategory::ScanRecord,
        QStringLiteral("ClickLoad"), {label});
    const QString path = m_saveBoxViewController ? m_saveBoxViewController->selectPath() : QString();
    showSaveView(false);
    m_bottomBoxToBottom = 50;
    // From here dataDisplaySource() reports a saved backup, so askToKeepDownload() will not offer
    // to save it a second time.
    m_isSave = true;
    m_bottomBox->hide();
    makeResultsScreen();
    // The picker's choice is not applied to a saved download: all categories are requested.
    m_dataDisplayViewController->startParseiCloudWithBackupPath(
        path, BackupCategory(iCloudSelectViewController::kAllCategories));
}

// Shows the banner only when the account has more saved downloads than the threshold: with 0, one
// folder is enough, while with 1 it would take two.
void RecoverFromiCloudViewController::showBottomView(int threshold)
{
    if (!m_bottomBox)
        return;
    GlobalFunction::iCloudBackupPath(); // made when missing
    const QString account = iCloudLoginManager::shared()->account();
    const int count = int(iCloudLoginManager::shared()->savedBackupFolders(account).size());
    // The results screen has its own bottom bar: no banner above it.
    m_bottomBox->setVisible(count > threshold && m_currentVCType != 2);
}

void RecoverFromiCloudViewController::showSavedList()
{
    if (m_saveBoxViewController) {
        // Asking for view() would build a view just to delete it, hence the check first.
        if (m_saveBoxViewController->isViewLoaded())
            m_saveBoxViewController->view()->deleteLater();
        m_saveBoxViewController->deleteLater();
    }
    m_saveBoxViewController = new iCloudSavedSubViewController(this);
    QPointer<RecoverFromiCloudViewController> self(this);
    m_saveBoxViewController->setCloseBlock([self] {
        if (!self)
            return;
        // The box is closed before the banner is worked out again, so the link to the list returns
        // only if saved downloads remain.
        self->showSaveView(false);
        self->showBottomView(0);
    });
    m_saveBoxViewController->setScanBlock([self] {
        if (self)
            self->saveScan();
    });
    QWidget *list = m_saveBoxViewController->view();
    // Lets a plain QWidget subclass paint the background that its style sheet gives it.
    list->setAttribute(Qt::WA_StyledBackground);
    list->setStyleSheet(
        QStringLiteral("#iCloudSavedSubView { background-color: white; border-radius: 6px; }"));
    m_saveBox->layout()->addWidget(list);
    const QString label = m_currentVCType == 1 ? QStringLiteral("PreRead") : QStringLiteral("Scan");
    UsageEvent::reportCoreFunction(QString(), QStringLiteral("iCloud"), 0, UsageCategory::ScanRecord,
        QStringLiteral("ClickRecord"), {label});
    showSaveView(true);
}

// Opens or closes the floating box. Asking for the state it is already in returns at once, so page
// changes can call it with false freely.
void RecoverFromiCloudViewController::showSaveView(bool show)
{
    if (!m_saveBox || m_saveBox->isVisible() == show)
        return;
    // Gives the box its resting place before the animation below reads pos() as its end value.
    layoutSaveBox();
    if (show) {
        if (!m_blackView) {
            m_blackView = new MaskView(m_root);
            m_blackView->setObjectName(QStringLiteral("blackView"));
            m_blackView->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 128);"));
            m_blackView->setAttribute(Qt::WA_StyledBackground);
            m_blackView->setLayoutDirection(Qt::LeftToRight);
            m_blackView->setGeometry(m_root->rect());
        }
        m_blackView->show();
        m_blackView->raise();
        m_saveBox->show();
        // Raised after the mask, otherwise the mask would cover the box and take its clicks.
        m_saveBox->raise();
        // Moves in from the bottom.
        auto *move = new QPropertyAnimation(m_saveBox, "pos", m_saveBox);
        move->setDuration(400);
        move->setEasingCurve(QEasingCurve::InOutQuad);
        // Starts level with the bottom edge, just out of sight: on a page 700 high with the box
        // resting at (120, 200), it moves from (120, 700) to (120, 200).
        move->setStartValue(QPoint(m_saveBox->x(), m_root->height()));
        move->setEndValue(m_saveBox->pos());
        // The animation frees itself at the end, and as a child of the box it cannot outlive it.
        move->start(QAbstractAnimation::DeleteWhenStopped);
        if (m_saveBoxViewController && m_saveBoxViewController->closeButton())
            m_saveBoxViewController->closeButton()->setFocus(Qt::OtherFocusReason);
    } else {
        // The mask is deleted, not hidden; the next opening builds a new one at the current size
        // of the root.
        delete m_blackView.data();
        m_saveBox->hide();
    }
}

bool RecoverFromiCloudViewController::isWorking()
{
    return m_currentVCType == 2 && m_dataDisplayViewController && m_dataDisplayViewController->isParsing();
}

// Returns false to keep the window open. A running parse needs a confirmed cancel, while a
// finished one may still ask about keeping its download. Every accepted close ends in a sign-out,
// whichever page is showing.
bool RecoverFromiCloudViewController::isShouldCloseWindow()
{
    if (m_currentVCType == 2 && m_dataDisplayViewController) {
        if (m_dataDisplayViewController->isParsing()) {
            // The question follows the download: one that ends while it is
            // up takes it away, and the window stays.
            QPointer<DataDisplayViewController> screen = m_dataDisplayViewController;
            if (AlertManager::runAlertWhile(
                    nullptr, AlertTypeCancelRunning, [screen] { return screen && screen->isParsing(); })
                != 0)
                return false;
            sendOnline(QStringLiteral("ScaniCloudProgress"), QStringLiteral("ScanCloseSteup002"));
            // The alert runs while other events are handled, so the screen may be gone by the time
            // it returns; the guarded pointer is checked again.
            if (screen)
                screen->stopParse();
        } else if (!askToKeepDownload()) {
            return false;
        }
    }
    iCloudLoginManager::shared()->signout();
    return true;
}

// Returns true when the results may be left. It asks only for a live download that has something
// to keep and has not been answered for yet. Answer -1 stays on the page, 0 saves and leaves, and
// other answers leave without saving.
bool RecoverFromiCloudViewController::askToKeepDownload()
{
    if (m_currentVCType != 2 || !m_dataDisplayViewController || m_downloadAnswered
        || dataDisplaySource() != DataDisplaySourceICloud
        || !m_dataDisplayViewController->hasiCloudDownloadToKeep())
        return true;
    // The files are kept unencrypted on this computer: the question says so.
    const qint64 answer = MessageWindowController::showMessage(
        loc("Do you want to save the downloaded iCloud data?\nThe saved data stays on this computer as "
            "unencrypted files, so you can scan it again later without downloading it. Anyone who can use "
            "your user account can read them."),
        QString(), 0, loc("No"), loc("Yes"));
    if (answer == -1)
        return false;
    QStringList notCopied;
    // An empty result means the save failed. The user stays on the page and m_downloadAnswered
    // remains false, so the question comes up at the next attempt to leave.
    if (answer == 0 && m_dataDisplayViewController->saveiCloudDownload(&notCopied).isEmpty()) {
        MessageWindowController::showMessage(
            loc("The downloaded iCloud data could not be saved."), QString(), 3, loc("OK"));
        return false;
    }
    if (!notCopied.isEmpty()) {
        // Saved, but not whole: the files left out are named.
        MessageWindowController::showMessage(
            loc("The downloaded iCloud data was saved, but these iCloud Drive files could not be copied into "
                "it: %@")
                .replace(QStringLiteral("%@"), notCopied.join(QStringLiteral(", "))),
            QString(), 1, loc("OK"));
    }
    // Remembers the answer, so closing the window after leaving was already agreed does not ask
    // twice.
    m_downloadAnswered = true;
    return true;
}

bool RecoverFromiCloudViewController::shouldLeaveResults()
{
    return askToKeepDownload();
}

void RecoverFromiCloudViewController::backToPreviousPage()
{
    if (m_currentVCType == 2)
        displayViewControllerWithType(1);
}

void RecoverFromiCloudViewController::backToHomePage()
{
    goHome();
}

// Depends on m_isSave alone, so the flag must be set before a results screen starts its scan.
DataDisplaySource RecoverFromiCloudViewController::dataDisplaySource()
{
    return m_isSave ? DataDisplaySourceICloudBackup : DataDisplaySourceICloud;
}

void RecoverFromiCloudViewController::parsingEnd()
{
    // While the results screen is current, showBottomView() keeps the banner hidden however many
    // downloads are saved.
    showBottomView(0);
}

void RecoverFromiCloudViewController::homeButtonAction()
{
    backToHomePage();
}

// The shared button belongs to the picker: the click is passed on only on page 1 and ignored
// elsewhere.
void RecoverFromiCloudViewController::nextButtonAction()
{
    if (m_currentVCType == 1 && m_selectViewController)
        m_selectViewController->nextButtonAction();
}

void RecoverFromiCloudViewController::backAction()
{
    if (m_currentVCType == 1)
        iCloudLoginManager::shared()->signout();
}

void RecoverFromiCloudViewController::setHomeButtonEnabled(bool enabled)
{
    // The button exists only after loadView(); a call before that is ignored and not remembered.
    if (m_homeButton)
        m_homeButton->setEnabled(enabled);
}
