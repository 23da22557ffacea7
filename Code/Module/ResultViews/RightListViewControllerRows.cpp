// The rows of the item list: row views and cells by column.

#include "RightListViewController.h"

#include "KPMSizeManager.h"
#include "RightCheckCellView.h"
#include "RightImageTextCellView.h"
#include "RightMessageCellView.h"
#include "private/RightCellWidgets.h"
#include "private/RightListColumns.h"

#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "Foundation/Localizable.h"

#include <algorithm>

namespace {

// The identifiers serve twice: they choose the branch in makeCell and are the name under which
// cells are asked back for reuse.
const QString SocialMessagesColumn = QStringLiteral("SocialMessages");
const QString NotesColumn = QStringLiteral("Notes");
const QString RowViewIdentifier = QStringLiteral("QKBaseTableRowView");

} // namespace

qint64 RightListViewController::numberOfRowsInTableView(VXTableView *)
{
    return m_contents.size();
}

// Contact types need the higher row, as fillTextCell draws their picture at 40 instead of 18.
double RightListViewController::rowHeightForType(IOSDataType type)
{
    if (IOSBaseModel::isSocialMessage(type) || type == IOSDataTypeContact || type == IOSDataTypeNote
        || type == IOSDataTypeWeChatContact)
        return 60;
    return 30;
}

// The row is ignored, which tableViewUniformRowHeight relies on: it asks for row 0 even when the
// list is empty. If heights ever differ by row, that method can no longer answer for all of them.
double RightListViewController::tableViewHeightOfRow(VXTableView *, qint64)
{
    return rowHeightForType(m_model ? m_model->type() : 0);
}

double RightListViewController::tableViewUniformRowHeight(VXTableView *tableView)
{
    // Every row of a type is as high as the others.
    return tableViewHeightOfRow(tableView, 0);
}

VXTableRowView *RightListViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView = reusableView<QKBaseTableRowView>(tableView, RowViewIdentifier);
    rowView->setDelegate(this);
    if (m_hasDetail) {
        rowView->setSelectedColor(ColorManager::tableViewHighlightColor());
        // An invalid colour in place of a stripe: only lists without a detail pane alternate their
        // row colours.
        rowView->setAlternateRowColor(QColor());
    } else {
        rowView->setSelectedColor(ColorManager::themeColor());
        rowView->setNotContainBarView(true);
        rowView->setAlternateRowColor(row % 2 ? ColorManager::tableViewAlternateOddColor()
                                              : ColorManager::tableViewAlternateEvenColor());
    }
    rowView->setHighlightColor(ColorManager::tableViewHighlightColor());
    // Row views are reused, so the number has to be set each time and not just when the view is
    // made.
    rowView->setRow(row);
    return rowView;
}

QWidget *RightListViewController::tableViewViewForTableColumnRow(
    VXTableView *, VXTableColumn *column, qint64 row)
{
    // A row outside the list gets no view. makeCell reads m_contents without a check of its own
    // and depends on this one.
    if (row < 0 || row >= m_contents.size())
        return nullptr;
    // Renewed with each cell, so the tool tip follows a title that was changed in the meantime.
    column->setHeaderToolTip(column->title());
    return makeCell(column, row);
}

// Chooses the cell by the column's identifier; a column that is none of the three special ones
// gets a text cell. Cells come back from earlier rows, so each branch has to set or blank what it
// shows, even when the item is not of the expected class.
QWidget *RightListViewController::makeCell(VXTableColumn *column, qint64 row)
{
    const QString identifier = column->identifier();
    const IOSBaseItemPtr &item = m_contents.at(row);
    const bool highlighted = isHighlighted(row);

    if (identifier == SelectedColumn) {
        bool made = false;
        auto *cell = reusableView<RightCheckCellView>(m_tableView, identifier, &made);
        // Connected only when the cell is new. Connecting on each reuse would add another
        // connection, and one click would then run cellViewCheckAction several times.
        if (made) {
            QKCheckBoxBtn *button = cell->checkButton();
            connect(button, &QKCheckBoxBtn::clicked, this, [this, button] { cellViewCheckAction(button); });
        }
        QKCheckBoxBtn *button = cell->checkButton();
        // Boxes cannot be clicked while data is still being parsed, the same rule the mouse
        // handler follows.
        button->setEnabled(!parsing());
        // Only conversations can be partly checked, through their messages.
        button->setAllowsMixedState(m_model && m_model->isSocialMessage());
        button->setState(item->isSelected());
        // The click handler finds its row by this tag alone, so a reused cell must get the new
        // number.
        button->setProperty("row", row);
        button->setIsHover(highlighted);
        return cell;
    }

    if (identifier == SocialMessagesColumn) {
        auto *cell = reusableView<RightMessageCellView>(m_tableView, identifier);
        const auto session = item_cast<IOSBaseSessionItem>(item);
        // Blanks everything a previous row may have left in the reused cell.
        if (!session) {
            cell->cellName()->setPlainText(QString());
            cell->cellContents()->setPlainText(QString());
            cell->cellTime()->clear();
            cell->setCellImageViewHidden(true);
            return cell;
        }
        cell->setCellImageViewHidden(false);
        cell->cellTime()->show();
        cell->setCellCircularImage(item);
        QString name = KPMSizeManager::getSenderName(item, true);
        if (name.isEmpty()) {
            // The session stores the untranslated word, while the cell shows its translation.
            session->setName(QStringLiteral("Unknown"));
            name = NSLocalizedString(QStringLiteral("Unknown"));
        }
        cell->cellName()->setAttributedText(
            KPMCommonFunction::setupSearchConditionHighlight(KPMCommonFunction::displayString(name), 4));
        cell->cellName()->setToolTip(name);
        // The preview and date are of the newest message the pane shows:
        // under "Show Only Deleted" the newest deleted one, not the newest
        // of all.
        const IOSItemList all = session->contents();
        const IOSItemList shownMessages = session->filteredContents();
        // Takes the last message of the filtered list, then the last of all, then none. With five
        // messages of which the filter leaves the second and fourth, the fourth is taken.
        const IOSBaseItemPtr newest = !shownMessages.isEmpty() ? shownMessages.last()
            : all.isEmpty()                                    ? nullptr
                                                               : all.last();
        const auto last = newest ? item_cast<IOSBaseSingleItem>(newest) : nullptr;
        // Also true when there is no message to show, so the session's own date and preview are
        // used then. In the example above the fourth message is not the last of all, so its send
        // date and preview text are shown instead.
        const bool newestOfAll = !last || (!all.isEmpty() && newest == all.last());
        const QDateTime date = newestOfAll ? session->recentDate() : last->sendDate();
        cell->cellTime()->setText(date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString());
        cell->setCellTextColorWithIsDeleted(session->isDeleted() != 0);
        QString contents = NSLocalizedString(newestOfAll ? session->recentMessage() : last->previewText());
        // The text of a notice is built from the message itself and replaces either preview.
        if (last && last->isNotice())
            contents = KPMSizeManager::getNoticeContents(newest);
        cell->cellContents()->setAttributedText(
            KPMCommonFunction::setupSearchConditionHighlight(KPMCommonFunction::displayString(contents), 4));
        return cell;
    }

    if (identifier == NotesColumn) {
        auto *cell = reusableView<RightMessageCellView>(m_tableView, identifier);
        // Hidden before the item is looked at, so that the blank cell of an item that is no note
        // has neither date nor image.
        cell->cellTime()->hide();
        cell->setCellImageViewHidden(true);
        const auto note = item_cast<IOSNoteItem>(item);
        if (!note) {
            cell->cellName()->setPlainText(QString());
            cell->cellContents()->setPlainText(QString());
            return cell;
        }
        cell->cellName()->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(
            KPMCommonFunction::displayString(note->title()), 4));
        cell->cellName()->setToolTip(note->title());
        cell->cellContents()->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(
            KPMCommonFunction::displayString(note->strDate()), 4));
        cell->setCellTextColorWithIsDeleted(note->isDeleted() != 0);
        return cell;
    }

    auto *cell = reusableView<RightImageTextCellView>(m_tableView, identifier);
    fillTextCell(cell, identifier, item, row);
    return cell;
}

// Fills text, colour and icon in that order. The icon part leaves at the first source that fits,
// so anything meant for all cells has to stand before it.
void RightListViewController::fillTextCell(
    RightImageTextCellView *cell, const QString &identifier, const IOSBaseItemPtr &item, qint64 row)
{
    const IOSDataType type = m_model ? m_model->type() : 0;
    QString text = KPMCommonFunction::displayStringWithData(item, identifier);
    if (text.isEmpty()) {
        // Counts (visits, plays) are numbers: shown as such.
        const QVariant value = item->valueForKey(identifier);
        // Only whole numbers are taken over: a count of 0 shows as "0", while a value of another
        // type, such as a double, leaves the cell empty.
        const int typeId = value.typeId();
        if (typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::UInt
            || typeId == QMetaType::ULongLong)
            text = value.toString();
    }
    // For calls these two columns hold words to translate; the other columns show the record's
    // data as it is.
    if (m_model && m_model->iosDataTypeIsCallHistory()
        && (identifier == QLatin1String("strDuration") || identifier == QLatin1String("strType")))
        text = NSLocalizedString(text);
    const bool voice = type == IOSDataTypeVoiceMail || type == IOSDataTypeVoiceMemo;
    RightHighlightLabel *label = cell->cellText();
    // The duration is marked for search hits only in voice lists, unless isHighlightColumn names
    // it anyway.
    if (isHighlightColumn(identifier) || (voice && identifier == QLatin1String("strDuration")))
        label->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(text, 4));
    else
        label->setPlainText(text);
    label->setToolTip(text);
    label->setFont(
        type == IOSDataTypeContact ? FontManager::fontWithSize(14, 2) : FontManager::tableViewTextFont());
    // White wins over the colour for deleted items, so a highlighted deleted row looks like any
    // other highlighted one.
    if (isHighlighted(row))
        label->setTextColor(Qt::white);
    else
        label->setTextColor(item->isDeleted() != 0 ? ColorManager::tableViewTextDeleteColor()
                                                   : ColorManager::tableViewTextColor());

    if (!isIconColumn(identifier)) {
        cell->hideCellImage();
        return;
    }
    // An attachment of a kind without a file icon is not finished here and goes on to the model's
    // icon below.
    if (const auto attachment = item_cast<IOSAttachmentItem>(item)) {
        if (attachmentTypeIsFile(quint64(attachment->type()))) {
            cell->setCellImageNamed(attachmentTypeFileImage(quint64(attachment->type())), 18);
            return;
        }
    }
    if (item_cast<IOSAppFileItem>(item)) {
        // The icon goes by the model's type, not by the single file, so all app files of a list
        // share it.
        const QString icon = appFileTypeImage(type);
        if (!icon.isEmpty()) {
            cell->setCellImageNamed(icon, 18);
            return;
        }
    }
    if (!cellHasImage(type)) {
        cell->hideCellImage();
        return;
    }
    const bool big = type == IOSDataTypeContact || type == IOSDataTypeWeChatContact;
    // The record's own picture comes first: for a contact the thumbnail, then the full image if
    // there is no thumbnail. If none is found, the list's icon is drawn at the same size, so the
    // texts stay in line.
    QImage own;
    if (const auto contact = item_cast<IOSContactItem>(item)) {
        own = contact->thumb();
        if (own.isNull())
            own = contact->image();
    } else if (const auto chatContact = item_cast<IOSWeChatContactItem>(item)) {
        own = chatContact->headImg();
    }
    if (!own.isNull())
        cell->setCellImage(own, big ? 40 : 18);
    else
        cell->setCellImageNamed(getListIconImage(), big ? 40 : 18);
}
