#pragma once

#include "QKImageBrowserDataSource.h"
#include "RightMessageViewDelegate.h"
#include "private/ImageBrowserSession.h"

#include "DataManager/IOSBaseModel.h"

#include "Sifterkit/IOSBaseItem.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

class QDialog;
class QFrame;
class QLabel;
class RWChatTableView;
class RWMessageCellView;
class RWMessageListModel;

// The chat pane of the item list: one conversation as a column of message
// bubbles, newest at the bottom, with a check box beside every message.
// Painting reads no file: the pictures of the rows on screen are decoded on
// the list model's picture loader and drawn when they arrive.
// Only the newest 50 messages are loaded at first; each scroll to the top
// loads the 50 before them, and below a run that does not reach the newest
// message each scroll to the bottom loads the 50 after it. A jump to either
// end (the scroll bar's thumb dragged there, Ctrl+Home, Ctrl+End) loads the
// first or the newest 50 in place of the loaded ones, so the first message is
// one step away in any conversation. Made once by the item list and refilled
// for each conversation.
class RightMessageViewController : public ViewController,
                                   public QKImageBrowserDataSource,
                                   public QKImageBrowserDelegate
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    explicit RightMessageViewController(QObject *parent = nullptr);
    ~RightMessageViewController() override;

    template <typename T> void setDelete(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    IOSBaseModel *model() const { return m_model; }
    // The conversation (an IOSBaseSessionItem): rebuilds the message lists
    // and loads the newest page; the caller reloads.
    void setItems(const IOSBaseItemPtr &conversation);
    IOSBaseItemPtr items() const { return m_items; }
    void reloadData();
    void scrollToBottom();
    // The data type's check box changed: every showable message of the
    // conversation takes the state, and the rows show it.
    void updateSelectionState(qint64 state);

    // Every message the pane can show, the loaded run of them (one row
    // each) and the picture messages among all of them.
    const IOSItemList &totalContents() const { return m_totalContents; }
    IOSItemList contents() const;
    const IOSItemList &imageContents() const { return m_imageContents; }

    // The next page: up to 50 messages just before the loaded ones.
    IOSItemList onceAddCount() const;
    // Inserts the next page at the top, keeping the reader's place.
    void delayMethod();
    // The loaded run: totalContents().mid(firstLoaded(), loaded count).
    qsizetype firstLoaded() const { return m_firstLoaded; }
    // Up to 50 messages just after the loaded ones, appended below.
    void loadPageBelow();
    // The first (newest) 50 messages in place of the loaded ones, shown from
    // the top (bottom); nothing changes when they are loaded already.
    void showFirstMessages();
    void showNewestMessages();
    // The row height of a message.
    static quint64 calculateCellHeight(const IOSBaseItemPtr &message);
    // A message's check box was clicked; state is its new state.
    void cellCheckBtnAction(int row, int state);
    // The table's double action on a row.
    void cellDoubleAction(int row);
    // Opens the address of a link message (only http, https and mailto).
    void openLinkOfRow(int row);
    // YES when the message lies within seconds of the one before (see
    // lastOneDate); not used by the pane itself.
    bool hiddenTime(const IOSBaseItemPtr &message, qint64 seconds);
    // The picture of imageContents at the index, as the image browser shows
    // it (turned by its orientation; the thumbnail when the file is unreadable).
    QImage getDisplayImageWithIndex(quint64 index) const;

    // The widgets (tests and the item list read them).
    RWChatTableView *chatTableView() const { return m_chatTableView; }
    QLabel *senderNameTextView() const { return m_senderNameTextView; }
    QFrame *topBox() const { return m_topBox; }
    RWMessageListModel *messageModel() const { return m_listModel; }
    RWMessageCellView *cellView() const { return m_cellView; }
    QKImageBrowser *imageBrowser() const { return m_browserSession.browser(); }
    QDialog *previewWindow() const { return m_browserSession.dialog(); }

    // QKImageBrowserDataSource / QKImageBrowserDelegate
    quint64 numberOfImagesInBrowser(QKImageBrowser *browser) override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;
    void closeButtonClick() override;
    void exportImageAction() override;

    // Tests: receives the attachment actions of a double-click ("play" for
    // video and voice, "preview" for files) instead of the preview functions.
    using AttachmentAction = std::function<void(const QString &action, const IOSBaseItemPtr &attachment)>;
    static void setAttachmentActionForTesting(AttachmentAction action);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void setupDefault();
    void prepareForNewDisplay();
    void openImageBrowser(quint64 index);
    qint64 conversationCheckState() const;

    WeakDelegate<RightMessageViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    IOSBaseItemPtr m_items;
    IOSItemList m_totalContents;
    IOSItemList m_imageContents;
    QDateTime m_lastOneDate;
    // Where the loaded run starts in m_totalContents.
    qsizetype m_firstLoaded = 0;
    bool m_operationExecuting = false;

    QFrame *m_topBox = nullptr;
    QLabel *m_senderNameTextView = nullptr;
    RWChatTableView *m_chatTableView = nullptr;
    RWMessageListModel *m_listModel = nullptr;
    RWMessageCellView *m_cellView = nullptr;
    // Last: its browser waits for a load that reads it.
    ImageBrowserSession m_browserSession;
};
