/*
 * Runs a table of one data type's items, or of one folder's, beside an optional detail pane.
 * viewDidLoad and reloadData fill m_contents through setupData, and a table row is an index into
 * that list. Selecting a row stores it in the model or folder, removes the old detail pane and,
 * where the type has one, builds the new detail. Notes are written into a text view that is kept,
 * while the other types get a child controller made for each selection. A running sort is dropped
 * before the contents change, so its late result is not shown over a new list.
 */
#include "RightListViewController.h"

#include "KPMSizeManager.h"
#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "RightCalendarViewController.h"
#include "RightCheckCellView.h"
#include "RightContactsViewController.h"
#include "RightImageTextCellView.h"
#include "RightMessageCellView.h"
#include "RightMessageViewController.h"
#include "RightWeChatContactViewController.h"
#include "private/DetailPaneParts.h"
#include "private/PanePictures.h"
#include "private/RightCellWidgets.h"
#include "private/RightListColumns.h"
#include "private/RightNoteTextView.h"

#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KPMCustomColor.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/VXButton.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSVoiceMailItem.h"
#include "Sifterkit/IOSVoiceMemoItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/NotificationCenter.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

RightListViewController::RightListViewController(QObject *parent)
    : ViewController(parent)
    , m_notePictures(new PanePictures(this))
{
    connect(m_notePictures, &PanePictures::arrived, this, &RightListViewController::notePictureArrived);
}

RightListViewController::~RightListViewController()
{
    // The sort is dropped before the lists it was started for. They are moved out, so
    // releaseOffThread gets this view's own references and not further copies.
    dropSort();
    releaseOffThread(std::move(m_contents));
    releaseOffThread(std::move(m_totalContents));
    NotificationCenter::defaultCenter()->removeObserver(this);
    m_browserSession.close();
    // The table belongs to the view and may be gone already, which the QPointer shows. If it is
    // still there, it must not call back into this object, its data source and delegate.
    if (m_tableView)
        m_tableView->clearDataSourceAndDelegate();
}

// ------------------------------------------------------------------ set-up

QWidget *RightListViewController::loadView()
{
    // Everything built here hangs under root, which is returned without a parent. Deleting root
    // deletes the outlets too, and of these only m_tableView is a QPointer that notices.
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RightListView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_backView = new QWidget(root);
    m_backView->setObjectName(QStringLiteral("backView"));
    m_backView->setFixedHeight(36);
    auto *backLayout = new QHBoxLayout(m_backView);
    backLayout->setContentsMargins(12, 0, 12, 0);
    backLayout->setSpacing(6);
    m_backButton = new VXButton(m_backView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFixedSize(24, 24);
    connect(m_backButton, &VXButton::clicked, this, &RightListViewController::clickBackAction);
    m_backLabel = new QLabel(m_backView);
    m_backLabel->setObjectName(QStringLiteral("backLabel"));
    m_backLabel->setTextFormat(Qt::PlainText);
    m_backLabel->setFont(FontManager::fontWithSize(13, 2));
    backLayout->addWidget(m_backButton);
    backLayout->addWidget(m_backLabel, 1);
    outer->addWidget(m_backView);

    auto *body = new QWidget(root);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_tableView = new VXTableView(body);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    // Lets eventFilter take the Space key before the table handles it.
    m_tableView->installEventFilter(this);
    // The table and the detail box share the width 3 to 2, with 1 point for the line between them:
    // 1001 points give 600 and 400 if the widgets' size limits allow it.
    bodyLayout->addWidget(m_tableView, 3);
    m_middleVerticalLine = new QFrame(body);
    m_middleVerticalLine->setObjectName(QStringLiteral("middleVerticalLine"));
    m_middleVerticalLine->setFixedWidth(1);
    m_middleVerticalLine->setAutoFillBackground(true);
    QPalette linePal = m_middleVerticalLine->palette();
    linePal.setColor(QPalette::Window, ColorManager::tableViewBorderColor());
    m_middleVerticalLine->setPalette(linePal);
    bodyLayout->addWidget(m_middleVerticalLine);
    m_detailBox = new QWidget(body);
    m_detailBox->setObjectName(QStringLiteral("detailBox"));
    auto *detailLayout = new QVBoxLayout(m_detailBox);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // The member is a plain QTextEdit pointer, but the note methods cast it back with static_cast,
    // so the object stored there has to stay a RightNoteTextView.
    auto *noteView = new RightNoteTextView(m_detailBox);
    noteView->setObjectName(QStringLiteral("rightTextView"));
    noteView->setFrameShape(QFrame::NoFrame);
    noteView->setReadOnly(true);
    connect(noteView, &RightNoteTextView::doubleClickedOnItem, this,
        &RightListViewController::textViewDoubleClickedOnItem);
    m_rightTextView = noteView;
    m_rightTextView->hide();
    detailLayout->addWidget(m_rightTextView);
    bodyLayout->addWidget(m_detailBox, 2);
    outer->addWidget(body, 1);
    return root;
}

void RightListViewController::viewDidLoad()
{
    // m_hasDetail shapes the layout only here and at the row height below, so it must be set
    // before the view loads. With the box and the line hidden, the table takes the whole width.
    if (!m_hasDetail) {
        m_detailBox->hide();
        m_middleVerticalLine->hide();
    }
    if (m_isSecondLevel) {
        m_backLabel->setText(m_groupItem ? NSLocalizedString(m_groupItem->name()) : QString());
        m_backButton->setButtonStateImageWithNormal(ImageStore::pixmap(QStringLiteral("back_n")),
            ImageStore::pixmap(QStringLiteral("back_hp")), ImageStore::pixmap(QStringLiteral("back_hp")),
            ImageStore::pixmap(QStringLiteral("back_d")));
    } else {
        m_backView->hide();
    }

    m_tableView->setHeaderBottomBorder(true);
    const bool rtl = GlobalFunction::isArabicLanguage();
    m_tableView->setupTableView(m_tableSettings, rtl);
    setupTableViewColumnsTitle();
    m_tableView->setDoubleAction([this](VXTableView *table) { tableViewDoubleAction(table); });

    // The contents are in place before the table gets its data source below, so its first
    // questions about rows already find them.
    setupData();

    m_checkAllBtn = new QKCheckBoxBtn(m_tableView->headerView());
    m_checkAllBtn->setObjectName(QStringLiteral("checkAllBtn"));
    m_checkAllBtn->setAllowsMixedState(true);
    // Reached by Tab before the rows; a click leaves the focus on the rows.
    m_checkAllBtn->setFocusPolicy(Qt::TabFocus);
    // Checking is off while data is still being parsed. reloadData, which parseDataDidFinished
    // calls, tests this again.
    m_checkAllBtn->setEnabled(!parsing());
    // In a header 34 points high, the 14 point box starts (34 - 14) / 2 = 10 points down.
    m_checkAllBtn->setGeometry(14, (34 - 14) / 2, 14, 14);
    connect(m_checkAllBtn, &QKCheckBoxBtn::clicked, this, &RightListViewController::checkAllBtnAction);
    m_checkAllBtn->setVisible(!m_hasHiddenCheckAllBtn);
    m_checkAllBtn->setState(0);

    addCheckColumn(m_tableView, rtl);
    // The check box stays over the check column, at the right.
    if (rtl)
        m_checkAllBtn->setGeometry(m_tableView->headerView()->width() - 14 - 13, (34 - 14) / 2, 14, 14);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    styleListHeader(m_tableView);

    if (m_hasDetail) {
        m_tableView->setGridColor(ColorManager::tableViewGridColor());
        m_tableView->setRowHeight(60);
    } else {
        m_tableView->setGridColor(Qt::transparent);
        m_tableView->setRowHeight(30);
    }
    m_tableView->drawTableViewHeader();
    m_tableView->reloadData();
    updateCheckAllState();
}

void RightListViewController::setupData()
{
    // New contents: a sort of the old ones is not shown.
    dropSort();
    // std::exchange empties the member at once and hands over the old list, so the view holds no
    // reference to it that would keep its records alive here.
    releaseOffThread(std::exchange(m_contents, {}));
    releaseOffThread(std::exchange(m_totalContents, {}));
    // The new items come in the model's or folder's own order. Descriptors left here would mark
    // them as already sorted.
    m_contentsSortedBy.clear();
    if (m_isSecondLevel && m_groupItem) {
        // At this level the model's folders stand for the whole type; the
        // report reads their states (noticeDelegateSelectionDidChanged).
        m_contents = m_groupItem->filteredItems();
        m_totalContents.clear();
    } else if (m_model) {
        m_contents = m_model->filteredItems();
        m_totalContents = m_model->items();
    } else {
        m_contents.clear();
        m_totalContents.clear();
    }
}

bool RightListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Space checks or unchecks the selected row, as a click on its box. The
    // type is tested first: the table also sends events while it is being
    // destroyed, when it is no longer a VXTableView to compare with.
    if (event->type() == QEvent::KeyPress && watched == m_tableView
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        const qint64 row = m_tableView->selectedRow();
        if (!parsing() && row >= 0 && row < m_contents.size()) {
            // Any state but 0 counts as checked, so a partly checked item becomes 0 and only an
            // unchecked one becomes 1.
            const int state = m_contents.at(row)->isSelected() == 0 ? 1 : 0;
            applyCheckState(row, state);
        }
        // The key ends here even when no row is selected or parsing is still running, so the table
        // does not act on it.
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

// --------------------------------------------------------------- appearing

void RightListViewController::viewWillAppear()
{
    // Loads the view if it is not there yet: the code below needs the table and the contents that
    // viewDidLoad fills.
    view();
    // Removed before it is added, so a view that appears several times still answers the
    // notification once.
    NotificationCenter::defaultCenter()->removeObserver(this, QString::fromLatin1(SelectAllNotification));
    NotificationCenter::defaultCenter()->addObserver(
        this, QString::fromLatin1(SelectAllNotification), [this](const Notification &) { selectedAll(); });
    // Forgotten until viewDidAppear selects the row again, so defaultTableViewLastSelected finds
    // no previous row to redraw.
    m_highlighedIndex = NoHighlight;
    if (m_contents.isEmpty())
        return;
    const qint64 last = lastSelectedRow();
    const qint64 count = m_contents.size();
    // Scrolls a little past the stored row so that some rows after it are in sight too: with 100
    // rows, row 20 scrolls to 25 and row 97 to 99, the last one. A row out of range goes to the
    // top.
    if (last <= 0 || last >= count)
        m_tableView->scrollRowToVisible(0);
    else
        m_tableView->scrollRowToVisible(std::min(last + 5, count - 1));
}

void RightListViewController::viewDidAppear()
{
    defaultTableViewLastSelected();
}

// At the second level the folder keeps the row, otherwise the model does, so moving about in a
// folder leaves the position in the type's own list alone. The value may lie outside the current
// contents, and callers check it.
qint64 RightListViewController::lastSelectedRow() const
{
    if (m_isSecondLevel && m_groupItem)
        return m_groupItem->lastSelected();
    return m_model ? m_model->lastSelected() : 0;
}

// Writes to the place lastSelectedRow reads. An index is kept and not an item, so after a search
// the same number may mean another item or none.
void RightListViewController::storeLastSelected(qint64 row)
{
    if (m_isSecondLevel && m_groupItem)
        m_groupItem->setLastSelected(row);
    else if (m_model)
        m_model->setLastSelected(row);
}

void RightListViewController::defaultTableViewLastSelected()
{
    if (!m_tableView || m_contents.isEmpty())
        return;
    // A stored row the list no longer has falls back to the first: row 40 of a list now 12 long
    // gives 0.
    qint64 last = lastSelectedRow();
    if (last < 0 || last >= m_contents.size())
        last = 0;
    const quint64 previous = m_highlighedIndex;
    m_highlighedIndex = quint64(last);
    m_tableView->selectRowIndexes({last}, false);
    // The same row index may now hold another item: its detail is shown.
    if (m_hasDetail && m_detailItem != m_contents.at(last))
        tableViewSelectionDidChange(m_tableView);
    // The highlighted row draws its text in white: its cells are asked again.
    if (!m_hasDetail) {
        QList<qint64> rows {last};
        // The row losing the highlight is drawn again as well: going from row 3 to row 7 reloads
        // both, staying on row 7 reloads it once.
        if (previous != NoHighlight && previous != quint64(last))
            rows.append(qint64(previous));
        m_tableView->reloadDataForRowIndexes(rows);
    }
}

void RightListViewController::reloadData()
{
    // Nothing to refresh yet; viewDidLoad reads the contents of that moment itself.
    if (!isViewLoaded())
        return;
    setupData();
    m_tableView->reloadData();
    m_checkAllBtn->setEnabled(!parsing());
    updateCheckAllState();
    // The contents changed (a search): the detail is shown anew.
    m_detailItem.reset();
    defaultTableViewLastSelected();
}

void RightListViewController::updateSelectionState(qint64 state)
{
    if (!isViewLoaded())
        return;
    // The state comes ready from the right pane and is not worked out from the rows. Setting it
    // this way also drops a flag read still running, whose older answer would replace it.
    setCheckAllState(state);
    m_tableView->reloadData();
    reloadMessagePane();
}

// --------------------------------------------------- selection and detail

void RightListViewController::tableViewSelectionDidChange(VXTableView *tableView)
{
    const qint64 row = tableView->selectedRow();
    if (row < 0 || row >= m_contents.size())
        return;
    // Stored before the test for a detail pane, so lists without one find their row again too.
    storeLastSelected(row);
    // The old pane goes before a new one is built, so the box holds one at most.
    dropDetailPanes();
    if (!m_model || !m_hasDetail)
        return;
    const IOSBaseItemPtr item = m_contents.at(row);
    // defaultTableViewLastSelected compares this with the item in the row, so a detail that was
    // just built for it is not built twice.
    m_detailItem = item;
    const IOSDataType type = m_model->type();
    if (type == IOSDataTypeNote) {
        setupNoteTextViewWithItem(item);
    } else if (type == IOSDataTypeCalendar || type == IOSDataTypeReminder) {
        auto *pane = new RightCalendarViewController(this);
        m_calendarViewController = pane;
        // showDetail calls view(), which loads the pane's view, before setupWithItem passes the
        // item. The contact panes below keep the same order.
        showDetail(pane);
        pane->setupWithItem(item, type);
    } else if (type == IOSDataTypeContact) {
        auto *pane = new RightContactsViewController(this);
        m_contactsViewCtl = pane;
        showDetail(pane);
        pane->setupWithItem(item);
    } else if (type == IOSDataTypeWeChatContact) {
        auto *pane = new RightWeChatContactViewController(this);
        m_wechatContactsViewCtl = pane;
        showDetail(pane);
        pane->setupWithItem(item);
    } else if (m_model->isSocialMessage()) {
        auto *pane = new RightMessageViewController(this);
        m_messageViewCtl = pane;
        pane->setDelete(this);
        // Unlike the other panes, this one has its model and items before showDetail loads its
        // view.
        pane->setModel(m_model);
        pane->setItems(item);
        showDetail(pane);
        pane->reloadData();
        // The scroll is handed to the main queue and not done here. Another selection may delete
        // the pane before it runs, and the guard is null then.
        QPointer<RightMessageViewController> guard(pane);
        Dispatch::toMain(this, [guard] {
            if (guard)
                guard->scrollToBottom();
        });
    }
}

// Puts a pane in the place of the note text. The text view is only hidden, since it serves the
// next note again, while panes are added here and deleted by dropDetailPanes.
void RightListViewController::showDetail(ViewController *pane)
{
    m_notePictures->clear();
    m_rightTextView->hide();
    QWidget *paneView = pane->view();
    m_detailBox->layout()->addWidget(paneView);
    paneView->show();
}

void RightListViewController::dropDetailPanes()
{
    const QList<ViewController *> panes {m_calendarViewController.data(), m_contactsViewCtl.data(),
        m_wechatContactsViewCtl.data(), m_messageViewCtl.data()};
    for (ViewController *pane : panes) {
        if (!pane)
            continue;
        // The box holds the pane's view: it goes with the pane.
        QPointer<QWidget> paneView = pane->isViewLoaded() ? pane->view() : nullptr;
        // This also clears the member QPointer to the pane. If the pane took its view along,
        // paneView is null by now and the second delete does nothing; otherwise that delete takes
        // the view out of the box.
        delete pane;
        delete paneView.data();
    }
}

void RightListViewController::setupNoteTextViewWithItem(const IOSBaseItemPtr &item)
{
    auto *textView = static_cast<RightNoteTextView *>(m_rightTextView);
    // Filled again below with the picture attachments alone, in the order of the note. The image
    // browser is opened at an index into this list.
    m_imageContents.clear();
    textView->show();
    textView->setReadOnly(false);
    textView->clearNote();
    textView->document()->setDocumentMargin(20);
    const bool deleted = item->isDeleted() != 0;
    QTextCharFormat base;
    base.setFont(FontManager::fontWithSize(12, 0));
    base.setForeground(deleted ? ColorManager::tableViewTextDeleteColor()
                               : KPMCustomColor::getRgbWithHex(QStringLiteral("#333333")));
    const auto note = item_cast<IOSNoteItem>(item);
    m_noteDataSource = m_model ? m_model->dataSource() : 0;
    const QList<IOSNoteContent> elements = note ? note->contents() : QList<IOSNoteContent>();
    // The pictures first: those not read yet show the stand-in until they are.
    QList<std::shared_ptr<IOSAttachmentItem>> attachments;
    for (const IOSNoteContent &element : elements) {
        if (const auto *attachment = std::get_if<std::shared_ptr<IOSAttachmentItem>>(&element);
            attachment && *attachment)
            attachments.append(*attachment);
    }
    const QList<QImage> pictures = m_notePictures->show(attachments, m_noteDataSource);
    bool shownAny = false;
    for (const IOSNoteContent &element : elements) {
        if (const QString *text = std::get_if<QString>(&element)) {
            const QString shown = KPMCommonFunction::displayString(*text);
            if (!shown.isEmpty()) {
                shownAny = true;
                // The line break is added before the search term is marked, so the ranges fit the
                // very string that is appended.
                const KPMAttributedString marked
                    = KPMCommonFunction::setupSearchConditionHighlight(QString(shown + QLatin1Char('\n')), 0);
                textView->appendText(marked.string, marked.ranges, base);
            }
        } else if (const auto *attachment = std::get_if<std::shared_ptr<IOSAttachmentItem>>(&element)) {
            const std::shared_ptr<IOSAttachmentItem> &picture = *attachment;
            if (picture) {
                shownAny = true;
                if (DetailPaneParts::isPictureAttachment(picture->type()))
                    m_imageContents.append(picture);
                // pictures has one entry for each attachment that is not null, in note order, and
                // the number of pictures already in the text is the next index. For text, A, text,
                // B, the count is 1 at B, which gives pictures.at(1). Skipping an attachment in
                // only one of the two loops would shift the images after it.
                const QImage &image = pictures.at(textView->pictureItems().size());
                textView->appendText(QStringLiteral("\n\n"), {}, base);
                textView->appendPicture(image, picture, notePictureSize(image));
            }
        }
        textView->appendText(QStringLiteral("\n\n"), {}, base);
    }
    if (!shownAny && note) {
        // Nothing of the body to show (an untitled or emptied note, often a
        // deleted one): its title, else its text as a whole, else a word
        // saying so, never an empty pane.
        QString shown = KPMCommonFunction::displayString(note->title());
        if (shown.isEmpty())
            shown = KPMCommonFunction::displayString(note->richText());
        if (shown.isEmpty())
            shown = NSLocalizedString(deleted
                    ? QStringLiteral("This deleted note has no text left that could be read.")
                    : QStringLiteral("This note has no text."));
        textView->clearNote();
        textView->document()->setDocumentMargin(20);
        textView->appendText(shown, {}, base);
    }
    // The note is complete, so editing is closed again. The cursor and the scroll bar go back to
    // the top, where reading starts.
    textView->setReadOnly(true);
    textView->moveCursor(QTextCursor::Start);
    textView->verticalScrollBar()->setValue(0);
}

QSizeF RightListViewController::notePictureSize(const QImage &picture) const
{
    // Wider pictures are scaled down to the text width and keep their proportions; smaller ones
    // stay as they are. A viewport of 480 allows 400, so 800 by 600 becomes 400 by 300. The lower
    // bound of 40 keeps the width positive in a very narrow pane.
    const int maxWidth = std::max(40, m_rightTextView->viewport()->width() - 40 - 40);
    const QSizeF size = picture.size();
    return size.width() > maxWidth ? QSizeF(maxWidth, size.height() * maxWidth / size.width()) : size;
}

void RightListViewController::notePictureArrived(int index, const QImage &picture)
{
    if (m_rightTextView)
        static_cast<RightNoteTextView *>(m_rightTextView)
            ->replacePicture(index, picture, notePictureSize(picture));
}

void RightListViewController::qk_tableRowViewSelectedDidChange(QKBaseTableRowView *rowView)
{
    // With a detail pane isHighlighted is false for every row, so there is nothing to redraw. The
    // last test stops a reload started below from coming back here.
    if (rowView->numberOfColumns() == 0 || m_hasDetail || rowView->row() == -1 || m_reloadingHighlight)
        return;
    const qint64 row = rowView->row();
    // A row losing its selection clears the index only if it still holds that row. When row 7 is
    // selected before row 3 is released, the 7 stays.
    if (rowView->isSelected())
        m_highlighedIndex = quint64(row);
    else if (m_highlighedIndex == quint64(row))
        m_highlighedIndex = NoHighlight;
    m_reloadingHighlight = true;
    m_tableView->reloadDataForRowIndexes({row});
    m_reloadingHighlight = false;
}

bool RightListViewController::isHighlighted(qint64 row) const
{
    // The row drawn as selected: white text and the box's hover image.
    return !m_hasDetail && m_tableView && m_tableView->isRowSelected(row);
}

void RightListViewController::tableViewDoubleAction(VXTableView *tableView)
{
    // Takes the row under the click and not the selected one; a click outside the rows has no item
    // to open.
    const qint64 row = tableView->clickedRow();
    if (row < 0 || row >= m_contents.size())
        return;
    const IOSBaseItemPtr &item = m_contents.at(row);
    if (item_cast<IOSAppFileItem>(item) || item_cast<IOSAttachmentItem>(item)
        || item_cast<IOSVoiceMailItem>(item) || item_cast<IOSVoiceMemoItem>(item))
        PreviewPlayFunction::attachmentPreview();
}

// ----------------------------------------------------------- note pictures

void RightListViewController::textViewDoubleClickedOnItem(const IOSBaseItemPtr &item)
{
    const auto attachment = item_cast<IOSAttachmentItem>(item);
    if (!attachment)
        return;
    // Kinds with a preview are handled first, and only the remaining picture kinds open the
    // browser. Other attachments do nothing.
    const int kind = attachment->type();
    if (DetailPaneParts::isPreviewAttachment(kind)) {
        PreviewPlayFunction::attachmentPreview();
        return;
    }
    if (!DetailPaneParts::isPictureAttachment(kind))
        return;
    // indexOf gives -1 for a picture not in the list; the browser then starts at the first one, as
    // a negative number must not reach the unsigned index.
    const qsizetype index = m_imageContents.indexOf(item);
    m_browserSession.open(this, m_imageContents, m_noteDataSource, quint64(std::max<qsizetype>(0, index)));
}

// The count and the images come from the session's own copy and not from m_imageContents, which
// changes when another note is selected while the browser is open.
quint64 RightListViewController::numberOfImagesInBrowser(QKImageBrowser *)
{
    return m_browserSession.items().count();
}

QImage RightListViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    return m_browserSession.pictureAt(browser, index);
}

void RightListViewController::closeButtonClick()
{
    m_browserSession.close();
}

void RightListViewController::exportImageAction()
{
    m_browserSession.exportShown();
}
