/*
 * Searches the scanned books by text and copies the selected ones into a local folder. The list
 * and the selection live in the base model: a search walks items() and replaces the filtered list,
 * while the size and the export read selectedItems(). The export adds up the selected bytes first,
 * because progress is reported against that total, and then hands FileCopy a callback that turns
 * an item into a source path, a file name and a size.
 */
#include "IOSBookModel.h"

#include "ExportPath.h"
#include "private/FileCopy.h"

#include "Sifterkit/IOSBookItem.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>

IOSBookModel::IOSBookModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSBookModel::totalSize() const
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems()) {
        // An item that fails the cast adds no bytes instead of ending the sum.
        if (const auto book = item_cast<IOSBookItem>(item))
            total += book->size();
    }
    return total;
}

bool IOSBookModel::_iBook(const IOSBaseItemPtr &item, const QString &text) const
{
    // This comes before the cast, so a cleared search puts the whole list back.
    if (text.isEmpty())
        return true;
    const auto book = item_cast<IOSBookItem>(item);
    return book && (matchText(book->name(), text) || matchText(book->strSize(), text));
}

void IOSBookModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (_iBook(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

void IOSBookModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const IOSItemList selected = selectedItems();
    // Completion still runs, so a caller waiting for it gets its answer, and no folder is made.
    if (selected.isEmpty()) {
        if (completionHandler)
            completionHandler(ExportNothing);
        return;
    }
    const qint64 total = totalSize();
    ExportPath target(path + QLatin1Char('/')
        + ExportPath::safeFileName(NSLocalizedString(QStringLiteral("Books")), QStringLiteral("Books")));
    target.ensureFolder();

    bool cancelled = false;
    const qint64 copied = FileCopy::copyEach(
        selected, target,
        [](const IOSBaseItemPtr &item) -> FileCopy::ItemFile {
            const auto book = item_cast<IOSBookItem>(item);
            if (!book || book->localPath().isEmpty())
                return {};
            // The name comes from the scanned data: one safe component of the
            // folder. A backup keeps files under hashed names, so a book
            // without a name takes its device path's file name.
            const QString source = book->localPath();
            QString name = book->name();
            // A nameless book with the device path Books/ab.epub starts from the name ab.epub.
            if (name.trimmed().isEmpty())
                name = QFileInfo(book->devicePath().isEmpty() ? source : book->devicePath()).fileName();
            name = ExportPath::replacePicExtension(ExportPath::safeFileName(name, QStringLiteral("Book")));
            return {source, name, book->size()};
        },
        total, progressHandler, &cancelled);

    if (!completionHandler)
        return;
    // Skipped books still count in selected.size(): two copied out of three selected is the
    // partial result 1.
    completionHandler(FileCopy::result(copied, selected.size(), cancelled));
}
