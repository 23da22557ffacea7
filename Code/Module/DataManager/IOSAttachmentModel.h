#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QList>

#include <utility>

// The attachment files of one data type (notes, messages, a chat app,
// calendar or reminders), shown as one folder per kind: photos, videos,
// audios, documents, archives, others. Only files present on this machine
// (the file or its thumbnail) are shown, counted and exported. Exported as
// copies into <localized type folder>/<localized kind folder>; progress in
// bytes.
class IOSAttachmentModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    // A group with its selected items, in group order.
    using GroupSelection = std::pair<GroupItemPtr, IOSItemList>;

    explicit IOSAttachmentModel(IOSDataType type, QObject *parent = nullptr);

    // Items whose file, or failing that thumbnail, exists (the items of the
    // groups).
    qint64 count() const override;
    // Bytes of the selected items of the groups.
    qint64 totalSize() const override;
    // The selected items of the groups, group by group. Each group with a
    // selection gets it as its selectedItems.
    IOSItemList selectedItems() const override;
    // The groups with at least one selected item, each with its selection.
    QList<GroupSelection> selectedGroups() const;

    // With a folder name: filters the items of that group by name, size and
    // extension texts. Without one: the text picks the groups whose localized
    // name contains it. The state, SIM and account are not read.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;

    // Copies the selected files. Completion: 0 nothing selected or nothing
    // copied, 1 some copied, 2 every selected file copied.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Copies the selections into folder, one subfolder per group; answers the
    // completion result.
    qint64 _recvToComputer(
        const QList<GroupSelection> &groups, const QString &folder, const ProgressHandler &progressHandler);

    // Whether an attachment matches the search text (empty text: yes).
    bool _attachmentItem(const IOSBaseItemPtr &item, const QString &text) const;

    // "Localizable" key of the export folder of an attachment type.
    static QString folderKeyForType(IOSDataType type);

    // The groups with at least one selected item, for any grouped model.
    static QList<GroupSelection> selectionsOf(const GroupItemList &groups);
};
