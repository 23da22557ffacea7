#pragma once

#include "QKImageBrowser.h"
#include "QKImageBrowserDataSource.h"
#include "RightCalendarViewController.h"
#include "RightContactsViewController.h"
#include "RightListViewDelegate.h"
#include "RightMessageViewController.h"
#include "RightMessageViewDelegate.h"
#include "RightWeChatContactViewController.h"
#include "private/ImageBrowserSession.h"

#include "Controls/QKBaseTableRowView.h"
#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"

#include "QKLibrary/VXTableView.h"
#include "Sifterkit/IOSBaseItem.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class PanePictures;
class QFrame;
class QKCheckBoxBtn;
class QLabel;
class QTextEdit;
class VXButton;

// The items of one data type as a table with a check column and, for the
// types that have one, a detail pane of the selected item (note text,
// calendar event or reminder, contact, chat-app contact, conversation). Also
// the second level of a folder grid (one folder's items, with a back bar).
//
// The table is a VXTableView: only the rows in sight have cell widgets, so
// the list holds any number of items. Check flags live in the item records;
// every change goes up as one check state of the whole type. GUI thread only.
class RightListViewController : public ViewController,
                                public VXTableViewDataSource,
                                public VXTableViewDelegate,
                                public QKTableRowViewDelegate,
                                public RightMessageViewDelegate,
                                public QKImageBrowserDelegate,
                                public QKImageBrowserDataSource
{
    Q_OBJECT
public:
    static constexpr quint64 NoHighlight = std::numeric_limits<quint64>::max();

    explicit RightListViewController(QObject *parent = nullptr);
    ~RightListViewController() override;

    // Given by the right pane before the view loads.
    IOSBaseModel *model() const { return m_model.data(); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    QVariantMap tableSettings() const { return m_tableSettings; }
    void setTableSettings(const QVariantMap &settings) { m_tableSettings = settings; }
    bool hasDetail() const { return m_hasDetail; }
    void setHasDetail(bool hasDetail) { m_hasDetail = hasDetail; }
    bool isSecondLevel() const { return m_isSecondLevel; }
    void setIsSecondLevel(bool secondLevel) { m_isSecondLevel = secondLevel; }
    GroupItemPtr groupItem() const { return m_groupItem; }
    void setGroupItem(const GroupItemPtr &group) { m_groupItem = group; }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    bool hasHiddenCheckAllBtn() const { return m_hasHiddenCheckAllBtn; }
    void setHasHiddenCheckAllBtn(bool hidden) { m_hasHiddenCheckAllBtn = hidden; }

    // From the right pane.
    void updateSelectionState(qint64 state);
    void reloadData();
    void parseDataDidFinished() { reloadData(); }
    // "SelectAllNotification".
    void selectedAll();

    void viewWillAppear() override;
    void viewDidAppear() override;

    // Outlets and state, for the pane and tests.
    VXTableView *tableView() const { return m_tableView.data(); }
    QKCheckBoxBtn *checkAllBtn() const { return m_checkAllBtn; }
    QWidget *detailBox() const { return m_detailBox; }
    QTextEdit *rightTextView() const { return m_rightTextView; }
    QWidget *backView() const { return m_backView; }
    VXButton *backButton() const { return m_backButton; }
    QLabel *backLabel() const { return m_backLabel; }
    const IOSItemList &contents() const { return m_contents; }
    const IOSItemList &totalContents() const { return m_totalContents; }
    const IOSItemList &imageContents() const { return m_imageContents; }
    PanePictures *notePictures() const { return m_notePictures; }
    quint64 highlighedIndex() const { return m_highlighedIndex; }
    RightCalendarViewController *calendarViewController() const { return m_calendarViewController; }
    RightContactsViewController *contactsViewCtl() const { return m_contactsViewCtl; }
    RightWeChatContactViewController *wechatContactsViewCtl() const { return m_wechatContactsViewCtl; }
    RightMessageViewController *messageViewCtl() const { return m_messageViewCtl; }
    QKImageBrowser *imageViewController() const { return m_browserSession.browser(); }

    // Column titles and icons.
    void setupTableViewColumnsTitle();
    void setupTableViewAttachmentColumnsTitle();
    void setupTableViewCallHistoryColumnsTitle();
    void setupTableViewVoiceColumnsTitle();
    // The titles of a folder's columns ("name", "extension", "strSize") by
    // its kind; other columns get no title.
    static void setupFolderColumnsTitle(VXTableView *table, quint64 groupType);
    static QString getColumnTitleWithIdentifier(
        const QString &identifier, const QStringList &identifierArray, const QStringList &titleArray);
    static bool attachmentTypeIsFile(quint64 kind);
    // Image names; empty for none.
    static QString attachmentTypeFileImage(quint64 kind);
    static QString appFileTypeImage(IOSDataType type);
    bool cellHasImage(IOSDataType type) const;
    QString getListIconImage() const;

    // Table.
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    void tableViewSortDescriptorsDidChange(
        VXTableView *tableView, const QList<VXSortDescriptor> &oldDescriptors) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row) override;
    double tableViewHeightOfRow(VXTableView *tableView, qint64 row) override;
    double tableViewUniformRowHeight(VXTableView *tableView) override;
    void tableViewSelectionDidChange(VXTableView *tableView) override;
    void tableViewMouseDownRowColumnEvent(
        VXTableView *tableView, qint64 row, int column, QMouseEvent *event) override;
    void qk_tableRowViewSelectedDidChange(QKBaseTableRowView *rowView) override;
    void tableViewDoubleAction(VXTableView *tableView);

    // Chat pane.
    void rightMessageViewSelectionDidChanged(qint64 state) override;
    bool isParsingData() override;

    // Image browser of note pictures.
    quint64 numberOfImagesInBrowser(QKImageBrowser *browser) override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;
    void closeButtonClick() override;
    void exportImageAction() override;
    // A double click on a picture of the note text.
    void textViewDoubleClickedOnItem(const IOSBaseItemPtr &item);

    // Check actions (also the user's clicks).
    void cellViewCheckAction(QKCheckBoxBtn *button);
    void checkAllBtnAction();
    void clickBackAction();

    // Row height of the model's type.
    static double rowHeightForType(IOSDataType type);
    // Sorts items by the descriptors, then puts deleted items first; both
    // stable.
    static IOSItemList sortedItems(const IOSItemList &items, const QList<VXSortDescriptor> &descriptors);
    // Lists up to this many rows are sorted at once on a header click; longer
    // ones off the GUI thread (the list shows its order until the new one is
    // ready).
    static constexpr qint64 MaxSyncSortRows = 5000;
    // From this many rows the check-all box reads the rows' flags off the
    // GUI thread (it shows the state a moment later).
    static constexpr qint64 LongListRows = 50000;
    // A sort was asked and its order is not shown yet.
    bool isSorting() const { return m_sortPending; }
    // Tests: called on the sorting thread before each sort of a long list
    // starts (empty: none).
    static void setSortStartHookForTesting(std::function<void()> hook);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupData();
    void defaultTableViewLastSelected();
    qint64 lastSelectedRow() const;
    void storeLastSelected(qint64 row);
    void setupNoteTextViewWithItem(const IOSBaseItemPtr &item);
    QSizeF notePictureSize(const QImage &picture) const;
    void notePictureArrived(int index, const QImage &picture);
    void showDetail(ViewController *pane);
    void dropDetailPanes();
    void setItemState(const IOSBaseItemPtr &item, int state);
    void applyCheckState(qint64 row, int state);
    void updateGroupState();
    // The check-all box from the shown rows' flags.
    void updateCheckAllState();
    // The box set to a state; the answer of a read still running is dropped.
    void setCheckAllState(qint64 state);
    void showCheckAllState(quint64 generation, qint64 state);
    // rowsState: the state every shown row was just given (check-all).
    void noticeDelegateSelectionDidChanged(std::optional<int> rowsState = std::nullopt);
    bool parsing();
    void reloadMessagePane();
    bool isHighlighted(qint64 row) const;
    QWidget *makeCell(VXTableColumn *column, qint64 row);
    void fillTextCell(class RightImageTextCellView *cell, const QString &identifier,
        const IOSBaseItemPtr &item, qint64 row);
    void sortDidFinish(quint64 generation, IOSItemList sorted);
    // Drops a list; a long one this view holds last is dropped on the global
    // pool (releasing half a million records takes the GUI thread a while).
    static void releaseOffThread(IOSItemList list);
    // Drops the sort running, if any: its result is no longer shown.
    void dropSort();

    QPointer<IOSBaseModel> m_model;
    QVariantMap m_tableSettings;
    bool m_hasDetail = false;
    bool m_isSecondLevel = false;
    GroupItemPtr m_groupItem;
    WeakDelegate<RightListViewDelegate> m_delegate;
    bool m_hasHiddenCheckAllBtn = false;

    QPointer<VXTableView> m_tableView;
    QWidget *m_detailBox = nullptr;
    QTextEdit *m_rightTextView = nullptr;
    QFrame *m_middleVerticalLine = nullptr;
    QWidget *m_backView = nullptr;
    VXButton *m_backButton = nullptr;
    QLabel *m_backLabel = nullptr;
    QKCheckBoxBtn *m_checkAllBtn = nullptr;

    IOSItemList m_contents;
    IOSItemList m_totalContents;
    IOSItemList m_imageContents;
    // The data source of the shown note's pictures (read by the browser's
    // background work).
    std::atomic<DataDisplaySource> m_noteDataSource {0};
    // Reads the note's pictures off the GUI thread.
    PanePictures *m_notePictures = nullptr;
    quint64 m_highlighedIndex = NoHighlight;
    bool m_reloadingHighlight = false;
    // The sort of a long list off the GUI thread: only the result of the
    // current generation is shown; the flag stops a sort that was dropped.
    quint64 m_sortGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_sortCancel;
    bool m_sortPending = false;
    // The descriptors m_contents is sorted by (empty: the model's order), and
    // those of the sort running.
    QList<VXSortDescriptor> m_contentsSortedBy;
    QList<VXSortDescriptor> m_pendingSortBy;
    // The reads of the rows' flags for the check-all box: only the latest
    // one shows.
    quint64 m_checkAllGeneration = 0;

    QPointer<RightCalendarViewController> m_calendarViewController;
    QPointer<RightContactsViewController> m_contactsViewCtl;
    QPointer<RightWeChatContactViewController> m_wechatContactsViewCtl;
    QPointer<RightMessageViewController> m_messageViewCtl;
    // The item the detail pane shows; a search that puts another item (or
    // other messages of it) under the selected row shows that one instead.
    IOSBaseItemPtr m_detailItem;
    // The browser of a note's pictures, with its window and its own copy of
    // the pictures it shows.
    ImageBrowserSession m_browserSession;
};
