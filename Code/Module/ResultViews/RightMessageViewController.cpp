/*
 * Shows one conversation by keeping a window of it in the list model. setItems() filters the
 * conversation into m_totalContents and collects its picture attachments in m_imageContents; the
 * model then holds the run that starts at m_firstLoaded. Signals of the table move or extend that
 * run, and m_operationExecuting keeps a change of rows from starting another one. A click on a
 * check box goes from the message to the conversation and then to the delegate, while a
 * double-click goes to a player, a preview, a browser or the image browser session.
 */
#include "RightMessageViewController.h"

#include "KPMSizeManager.h"
#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "RWChatTableView.h"
#include "RWMessageCellView.h"
#include "RWMessageListModel.h"

#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"

#include <QFrame>
#include <QLabel>
#include <QMutex>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Guards g_attachmentAction, which is shared by all panes.
QMutex g_hookMutex;
RightMessageViewController::AttachmentAction g_attachmentAction;

// Gives 0 for a null message and for one without an attachment.
int attachmentKind(const IOSBaseSingleItemPtr &message)
{
    const auto attachment = message ? message->attachment() : nullptr;
    return attachment ? attachment->type() : 0;
}

// cellDoubleAction() opens the same three kinds in the image browser. The two lists must agree: a
// kind named only there would not be found in m_imageContents, and the double-click would do
// nothing.
bool isPictureKind(int kind)
{
    return kind == 1 || kind == 7 || kind == 16;
}

} // namespace

// The list model is made here and not with the view, so setItems() can fill it before the view is
// loaded.
RightMessageViewController::RightMessageViewController(QObject *parent)
    : ViewController(parent)
    , m_listModel(new RWMessageListModel(this))
{ }

RightMessageViewController::~RightMessageViewController() = default;

QWidget *RightMessageViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RightMessageView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBox = new QFrame(root);
    m_topBox->setObjectName(QStringLiteral("topBox"));
    m_topBox->setFixedHeight(32);
    auto *topLayout = new QVBoxLayout(m_topBox);
    topLayout->setContentsMargins(12, 0, 10, 0);
    m_senderNameTextView = new QLabel(m_topBox);
    m_senderNameTextView->setObjectName(QStringLiteral("senderNameTextView"));
    m_senderNameTextView->setTextFormat(Qt::RichText);
    m_senderNameTextView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_senderNameTextView->setOpenExternalLinks(false);
    topLayout->addWidget(m_senderNameTextView);
    layout->addWidget(m_topBox);

    m_chatTableView = new RWChatTableView(root);
    m_chatTableView->setObjectName(QStringLiteral("chatTableView"));
    m_chatTableView->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_chatTableView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_chatTableView->setPalette(palette);
    layout->addWidget(m_chatTableView, 1);
    return root;
}

void RightMessageViewController::viewDidLoad()
{
    m_cellView = new RWMessageCellView(m_listModel, this);
    // Asked again at each use, so the boxes follow the parsing state without being told. Without a
    // delegate they stay enabled.
    m_cellView->setCheckEnabled([this] {
        auto *delegate = m_delegate.get();
        return !(delegate && delegate->isParsingData());
    });
    m_chatTableView->setItemDelegate(m_cellView);
    m_chatTableView->setModel(m_listModel);
    connect(
        m_cellView, &RWMessageCellView::checkClicked, this, &RightMessageViewController::cellCheckBtnAction);
    connect(m_cellView, &RWMessageCellView::linkClicked, this, &RightMessageViewController::openLinkOfRow);
    connect(m_chatTableView, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { cellDoubleAction(index.row()); });
    connect(m_chatTableView, &RWChatTableView::topReached, this,
        &RightMessageViewController::prepareForNewDisplay);
    connect(
        m_chatTableView, &RWChatTableView::bottomReached, this, &RightMessageViewController::loadPageBelow);
    connect(m_chatTableView, &RWChatTableView::startRequested, this,
        &RightMessageViewController::showFirstMessages);
    connect(m_chatTableView, &RWChatTableView::endRequested, this,
        &RightMessageViewController::showNewestMessages);
    // Pictures load for the rows on screen only.
    connect(m_chatTableView, &RWChatTableView::rowsShown, m_listModel, &RWMessageListModel::setShownRows);
    // Bubbles fit the pane at every width.
    connect(m_chatTableView, &RWChatTableView::rowWidthChanged, m_listModel,
        [this](int width) { m_listModel->setRowWidth(width); });
    // Catches up with a setItems() that ran before the view existed and had to skip this step.
    setupDefault();
}

// Works with or without a loaded view. An item that is not a session leaves both lists and the
// model empty.
void RightMessageViewController::setItems(const IOSBaseItemPtr &conversation)
{
    m_items = conversation;
    m_totalContents.clear();
    m_imageContents.clear();
    if (const auto session = item_cast<IOSBaseSessionItem>(conversation)) {
        const IOSItemList filtered = session->filteredContents();
        m_totalContents.reserve(filtered.size());
        for (const auto &item : filtered) {
            const auto message = item_cast<IOSBaseSingleItem>(item);
            if (!message)
                continue;
            const QList<IOSChatAttachmentItemPtr> shown = RWMessageListModel::shownAttachments(*message);
            const int kind = attachmentKind(message);
            // Kinds 15 and 17 are neither shown nor counted.
            if (shown.isEmpty() && (kind == 15 || kind == 17))
                continue;
            m_totalContents.append(message);
            // Taken from the attachments that are shown, so one message can add several pictures,
            // in the order of the conversation.
            for (const IOSChatAttachmentItemPtr &attachment : shown) {
                if (isPictureKind(attachment->type()))
                    m_imageContents.append(attachment);
            }
        }
    }
    m_listModel->resetRows({});
    // onceAddCount() takes the page that ends at m_firstLoaded, so starting at the full count
    // yields the newest page. With 120 messages it returns those from 70 to 119, and m_firstLoaded
    // becomes 70.
    m_firstLoaded = m_totalContents.size();
    const IOSItemList newest = onceAddCount();
    m_firstLoaded -= newest.size();
    m_listModel->resetRows(newest);
    if (isViewLoaded())
        setupDefault();
}

IOSItemList RightMessageViewController::contents() const
{
    return m_listModel->messages();
}

// Only computes the page; the caller must lower m_firstLoaded by its size. Near the start the page
// is shorter: with m_firstLoaded at 20 it is mid(0, 20), and at 0 it is empty.
IOSItemList RightMessageViewController::onceAddCount() const
{
    const qsizetype n = qMin<qsizetype>(m_firstLoaded, kPageSize);
    if (n <= 0)
        return {};
    return m_totalContents.mid(m_firstLoaded - n, n);
}

// Brings the header and the bubble style in line with m_items. It touches widgets and the cell
// view, so it needs a loaded view.
void RightMessageViewController::setupDefault()
{
    if (!isViewLoaded())
        return;
    m_topBox->setStyleSheet(QStringLiteral(
        "QFrame#topBox { border: 1px solid #E4E8EB; border-radius: 0px; background: white; }"));

    const auto session = item_cast<IOSBaseSessionItem>(m_items);
    QString html;
    if (m_items) {
        // A group with a name of its own is headed by it; its member list
        // may hold only the phone's owner.
        const QString name = session && session->isGroup() && !session->name().trimmed().isEmpty()
            ? session->name()
            : KPMSizeManager::getSenderName(m_items, false);
        // The label shows rich text, so the translated prefix is escaped before it is joined to
        // the highlighted name.
        html = QString(NSLocalizedString(QStringLiteral("To")) + QStringLiteral(": ")).toHtmlEscaped()
            + KPMCommonFunction::setupSearchConditionHighlight(QVariant(name)).toHtml();
    }
    const QColor color = session && session->isDeleted() ? ColorManager::tableViewTextDeleteColor()
                                                         : QColor(QStringLiteral("#333333"));
    m_senderNameTextView->setFont(FontManager::fontWithSize(12, 0));
    m_senderNameTextView->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border: none; background: transparent; }").arg(color.name()));
    // "pre" keeps runs of spaces in a name, which rich text would otherwise fold into one.
    m_senderNameTextView->setText(QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(html));
    // Uses getSenderName() even where the heading shows the group's own name. It is escaped
    // because a tool tip can take text that looks like markup as rich text.
    m_senderNameTextView->setToolTip(
        m_items ? KPMSizeManager::getSenderName(m_items, false).toHtmlEscaped() : QString());
    m_cellView->setIsGroup(session && session->isGroup());
    m_chatTableView->reset();
}

// Redraws the loaded run as it is: no page is loaded and m_firstLoaded stays.
void RightMessageViewController::reloadData()
{
    if (!isViewLoaded())
        return;
    const auto session = item_cast<IOSBaseSessionItem>(m_items);
    m_cellView->setIsGroup(session && session->isGroup());
    m_listModel->refreshAll();
    m_chatTableView->viewport()->update();
}

void RightMessageViewController::scrollToBottom()
{
    if (isViewLoaded())
        m_chatTableView->scrollToEnd();
}

// Writes to the messages that are not loaded as well, so pages added later show the state. The
// delegate is not called, so an owner that calls this gets no call back.
void RightMessageViewController::updateSelectionState(qint64 state)
{
    for (const auto &message : std::as_const(m_totalContents))
        message->setSelected(int(state));
    reloadData();
}

// Answers the table reaching its top. At m_firstLoaded 0 the first message is already loaded.
void RightMessageViewController::prepareForNewDisplay()
{
    if (m_firstLoaded <= 0 || m_operationExecuting)
        return;
    delayMethod();
}

void RightMessageViewController::delayMethod()
{
    // The insertion moves the table, which would ask for the next page again.
    m_operationExecuting = true;
    // The page has to be taken before m_firstLoaded moves, since it ends there. From 70 one call
    // loads 20 to 69 and the next one 0 to 19.
    const IOSItemList page = onceAddCount();
    m_firstLoaded -= page.size();
    m_listModel->prependRows(page);
    m_operationExecuting = false;
}

void RightMessageViewController::loadPageBelow()
{
    // One past the last loaded message. After a jump to the start of 120 messages it is 50, then
    // 100; mid() cuts the last page to the 20 that remain.
    const qsizetype end = m_firstLoaded + m_listModel->messageCount();
    if (end >= m_totalContents.size() || m_operationExecuting)
        return;
    // Rows below the reader's place do not move it.
    m_operationExecuting = true;
    m_listModel->appendRows(m_totalContents.mid(end, kPageSize));
    m_operationExecuting = false;
}

// Returns without scrolling when the run already starts at the first message.
void RightMessageViewController::showFirstMessages()
{
    if (m_firstLoaded <= 0 || m_operationExecuting)
        return;
    // The run loaded so far goes: loading every page between here and the
    // first message would take the window a long time for a long conversation.
    m_operationExecuting = true;
    // m_firstLoaded and the rows change together; the index arithmetic of the other page methods
    // rests on the two matching.
    m_firstLoaded = 0;
    m_listModel->resetRows(m_totalContents.mid(0, kPageSize));
    if (isViewLoaded())
        m_chatTableView->scrollToTop();
    m_operationExecuting = false;
}

void RightMessageViewController::showNewestMessages()
{
    if (m_firstLoaded + m_listModel->messageCount() >= m_totalContents.size() || m_operationExecuting)
        return;
    m_operationExecuting = true;
    // Same steps as in setItems(): set to the full count, take the page that ends there, then step
    // back by its size.
    m_firstLoaded = m_totalContents.size();
    const IOSItemList newest = onceAddCount();
    m_firstLoaded -= newest.size();
    m_listModel->resetRows(newest);
    if (isViewLoaded())
        m_chatTableView->scrollToEnd();
    m_operationExecuting = false;
}

// Builds a temporary row just to measure it, so the message need not be loaded. Anything but a
// message gives 0.
quint64 RightMessageViewController::calculateCellHeight(const IOSBaseItemPtr &item)
{
    const auto message = item_cast<IOSBaseSingleItem>(item);
    if (!message)
        return 0;
    return quint64(RWMessageListModel::calculateCellHeight(RWMessageListModel::makeRow(message)));
}

qint64 RightMessageViewController::conversationCheckState() const
{
    return KPMCommonFunction::updateCheckAllStateWithStateArray(m_totalContents);
}

// The message takes its state first, because the conversation's state is worked out from the
// messages; the delegate comes last and finds both up to date.
void RightMessageViewController::cellCheckBtnAction(int row, int state)
{
    const auto message = m_listModel->messageAt(row);
    if (!message)
        return;
    message->setSelected(state);
    // Over every showable message of the conversation, loaded or not.
    const qint64 checkState = conversationCheckState();
    if (m_items)
        m_items->setSelected(int(checkState));
    m_chatTableView->viewport()->update();
    if (auto *delegate = m_delegate.get())
        delegate->rightMessageViewSelectionDidChanged(checkState);
}

void RightMessageViewController::cellDoubleAction(int row)
{
    if (row < 0 || row >= m_listModel->rowCount())
        return;
    const RWMessageRow &shown = m_listModel->rowAt(row);
    // Notices and plain text have nothing to open.
    if (shown.isNotice || !shown.isAttachment || !shown.attachment)
        return;
    // Copied out of the row, so the code below does not depend on a reference into the model.
    const IOSChatAttachmentItemPtr attachment = shown.attachment;
    const int kind = shown.kind;
    // m_model is a QPointer, so a model that has been destroyed counts as no source.
    const DataDisplaySource source = m_model ? m_model->dataSource() : DataDisplaySourceNone;
    AttachmentAction hook;
    {
        QMutexLocker lock(&g_hookMutex);
        // Copied under the lock and called after it is released; a hook that sets another hook
        // would otherwise block on the same mutex.
        hook = g_attachmentAction;
    }
    switch (kind) {
    case 2:
    case 3:
        // Video and voice play in the desktop's player.
        if (hook)
            hook(QStringLiteral("play"), attachment);
        else
            PreviewPlayFunction::playAudioVideoWithItem(attachment, source);
        break;
    case 4:
    case 8:
        if (hook)
            hook(QStringLiteral("preview"), attachment);
        else
            PreviewPlayFunction::attachmentPreview();
        break;
    case 1:
    case 7:
    case 16: {
        // The position in m_imageContents is also the browser's index, as openImageBrowser() hands
        // over that same list. An attachment that is not in it opens nothing.
        const qsizetype index = m_imageContents.indexOf(attachment);
        if (index >= 0)
            openImageBrowser(quint64(index));
        break;
    }
    case 6:
        openLinkOfRow(row);
        break;
    default:
        break;
    }
}

void RightMessageViewController::openLinkOfRow(int row)
{
    if (row < 0 || row >= m_listModel->rowCount())
        return;
    const auto attachment = m_listModel->rowAt(row).attachment;
    // Reached from a click on a link and from a double-click on kind 6; a row without a link is
    // ignored.
    const auto link = attachment ? attachment->link() : nullptr;
    if (!link)
        return;
    // Strict parsing makes a malformed address invalid instead of repairing it, and the test below
    // then drops it.
    const QUrl url(link->url().trimmed(), QUrl::StrictMode);
    // Addresses from scanned messages open only in a browser or mail program.
    const QString scheme = url.scheme().toLower();
    // A bare scheme is not enough: web addresses need a host, and mailto needs a path, which is
    // where QUrl keeps the recipient.
    const bool web
        = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    if (!url.isValid() || !(web || mail))
        return;
    Workspace::openURL(url);
}

// m_lastOneDate is the date of the last message that got false, not of the one just before. With a
// limit of 300 seconds and messages at 0, 200 and 400, the second gives true and the third false,
// being 400 from the first. Each false result moves the date, so messages must be asked about in
// order.
bool RightMessageViewController::hiddenTime(const IOSBaseItemPtr &item, qint64 seconds)
{
    const auto message = item_cast<IOSBaseSingleItem>(item);
    if (!message)
        return false;
    // The first message always gives false, which also replaces a date left from another
    // conversation.
    const bool first = !m_totalContents.isEmpty() && m_totalContents.first() == item;
    if (m_lastOneDate.isValid() && !first && message->sendDate().isValid()
        && qAbs(m_lastOneDate.secsTo(message->sendDate())) <= seconds)
        return true;
    m_lastOneDate = message->sendDate();
    return false;
}

QImage RightMessageViewController::getDisplayImageWithIndex(quint64 index) const
{
    // An index past the end gives a null image.
    if (index >= quint64(m_imageContents.size()))
        return {};
    const auto attachment = item_cast<IOSChatAttachmentItem>(m_imageContents.at(qsizetype(index)));
    if (!attachment)
        return {};
    // The picture the image browser shows for it.
    return ImageBrowserSession::pictureOf(
        attachment, m_model ? m_model->dataSource() : DataDisplaySourceNone, nullptr);
}

void RightMessageViewController::openImageBrowser(quint64 index)
{
    // The browser shows the picture attachments of the conversation.
    m_browserSession.open(
        this, m_imageContents, m_model ? m_model->dataSource() : DataDisplaySourceNone, index);
}

quint64 RightMessageViewController::numberOfImagesInBrowser(QKImageBrowser *)
{
    // The session answers here and not m_imageContents, which setItems() refills for another
    // conversation.
    return m_browserSession.items().count();
}

QImage RightMessageViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    return m_browserSession.pictureAt(browser, index);
}

void RightMessageViewController::closeButtonClick()
{
    m_browserSession.close();
}

void RightMessageViewController::exportImageAction()
{
    m_browserSession.exportShown();
}

// An empty function brings the real player and preview back.
void RightMessageViewController::setAttachmentActionForTesting(AttachmentAction action)
{
    QMutexLocker lock(&g_hookMutex);
    g_attachmentAction = std::move(action);
}
