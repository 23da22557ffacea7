#pragma once

#include "IOSAttachmentModel.h"
#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The files that the installed apps keep on the device, of one kind (app
// photos, audios, videos or documents), shown as one folder per app (its
// domain). Searched by app or inside one app, and exported as copies into
// <localized kind folder>/<app domain>; progress in bytes.
class IOSAppFileModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    using GroupSelection = IOSAttachmentModel::GroupSelection;

    explicit IOSAppFileModel(IOSDataType type, QObject *parent = nullptr);

    // Files of the filtered apps (every file of each, not only the matches).
    qint64 filteredCount() const override;
    // Bytes of the selected items of the groups.
    qint64 totalSize() const override;
    // The selected items of the groups, group by group. Each group with a
    // selection gets it as its selectedItems.
    IOSItemList selectedItems() const override;
    QList<GroupSelection> selectedGroups() const;

    // With a folder name: filters the files of the first app whose domain
    // contains it by name, size and extension texts, and shows every app.
    // Without one: the text picks the apps whose domain contains it.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;

    // Copies the selected files (from the file, or its thumbnail when the file
    // is missing). Completion: 0 nothing selected or nothing copied, 1 some
    // copied, 2 every selected file copied.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Whether a file matches the search text (empty text: yes).
    bool _appFileItem(const IOSBaseItemPtr &item, const QString &text) const;

    // "Localizable" key of the export folder of an app type.
    static QString folderKeyForType(IOSDataType type);
};
