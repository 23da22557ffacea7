#include "IOSBookModel.h"

#include "private/FileCopy.h"

#include "ExportPath.h"
#include "Sifterkit/IOSBookItem.h"
#include "Foundation/Localizable.h"
#include "QKBaseLib/VXLog.h"

#include <QFileInfo>

IOSBookModel::IOSBookModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSBookModel::totalSize() const
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems()) {
        if (const auto book = item_cast<IOSBookItem>(item))
            total += book->size();
    }
    return total;
}

bool IOSBookModel::_iBook(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto book = item_cast<IOSBookItem>(item);
    return book && (matchText(book->name(), text) || matchText(book->strSize(), text));
}

void IOSBookModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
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
    if (selected.isEmpty()) {
        if (completionHandler)
            completionHandler(ExportNothing);
        return;
    }
    const qint64 total = totalSize();
    ExportPath target(path + QLatin1Char('/')
                      + ExportPath::safeFileName(NSLocalizedString(QStringLiteral("Books")), QStringLiteral("Books")));
    target.ensureFolder();

    qint64 copied = 0;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : selected) {
        const auto book = item_cast<IOSBookItem>(item);
        if (!book || book->localPath().isEmpty())
            continue;
        const QString source = book->localPath();
        if (QFileInfo(source).isFile()) {
            // The name comes from the scanned data: one safe component of the
            // folder. A backup keeps files under hashed names, so a book
            // without a name takes its device path's file name.
            QString name = book->name();
            if (name.trimmed().isEmpty())
                name = QFileInfo(book->devicePath().isEmpty() ? source : book->devicePath()).fileName();
            name = ExportPath::replacePicExtension(ExportPath::safeFileName(name, QStringLiteral("Book")));
            if (!target.copyFile(source, name, ExportPath::Naming::NumberedSuffix).isEmpty())
                ++copied;
        } else {
            VXLog::shared()->writeData(QStringLiteral("file not exist:%1").arg(source));
        }
        if (progressHandler && progressHandler(book->size(), total)) {
            cancelled = true;
            break;
        }
    }

    if (!completionHandler)
        return;
    completionHandler(FileCopy::result(copied, selected.size(), cancelled));
}
