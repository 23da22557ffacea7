/*
 * Filters, orders and exports voice memos, with progress measured in bytes. A search stores its
 * matches through setFilteredItems; an export gives FileCopy::copyEach the selected memos and a
 * lambda that answers source, target name and size for each. The sizes come from the same
 * memo->size() that totalSize() adds up, so the units reported and the total agree.
 */
#include "IOSVoiceMemoModel.h"

#include "ExportPath.h"
#include "private/FileCopy.h"

#include "Sifterkit/IOSVoiceMemoItem.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>

IOSVoiceMemoModel::IOSVoiceMemoModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSVoiceMemoModel::totalSize() const
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems()) {
        // Items of another type add no bytes, just as the export lambda gives them an empty entry.
        if (const auto memo = item_cast<IOSVoiceMemoItem>(item))
            total += memo->size();
    }
    return total;
}

bool IOSVoiceMemoModel::_voiceMemo(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto memo = item_cast<IOSVoiceMemoItem>(item);
    if (!memo)
        return false;
    return matchText(memo->title(), text) || matchText(memo->strDate(), text)
        || matchText(memo->strSize(), text) || matchText(memo->strDuration(), text);
}

void IOSVoiceMemoModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (_voiceMemo(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSVoiceMemoModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto memo = item_cast<IOSVoiceMemoItem>(item);
        return memo ? memo->date() : QDateTime();
    });
}

QString IOSVoiceMemoModel::exportName(const QString &title, const QString &source, const QString &devicePath)
{
    if (title.isEmpty())
        return devicePath.isEmpty() ? QFileInfo(source).fileName() : QFileInfo(devicePath).fileName();
    // The local file's extension wins; the device path helps when the local name has none. Title
    // "Talk" with source "a1b2" and device path "Recordings/x.m4a" becomes "Talk.m4a".
    QString suffix = QFileInfo(source).suffix();
    if (suffix.isEmpty())
        suffix = QFileInfo(devicePath).suffix();
    // Compares with the known extension instead of asking whether the title has a dot: "Talk.M4A"
    // stays as it is, while "Talk 1.5" still becomes "Talk 1.5.m4a".
    if (suffix.isEmpty() || title.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return title;
    return title + QLatin1Char('.') + suffix;
}

void IOSVoiceMemoModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const IOSItemList selected = selectedItems();
    if (selected.isEmpty())
        return;
    ExportPath target(path + QLatin1Char('/')
        + ExportPath::safeFileName(
            NSLocalizedString(QStringLiteral("Voice Memos")), QStringLiteral("Voice Memos")));
    target.ensureFolder();

    bool cancelled = false;
    const qint64 copied = FileCopy::copyEach(
        selected, target,
        [](const IOSBaseItemPtr &item) -> FileCopy::ItemFile {
            const auto memo = item_cast<IOSVoiceMemoItem>(item);
            if (!memo)
                return {};
            const QString source = memo->localPath();
            return {source, exportName(memo->title(), source, memo->devicePath()), memo->size()};
        },
        totalSize(), progressHandler, &cancelled);

    if (completionHandler)
        completionHandler(FileCopy::result(copied, selected.size(), cancelled));
}
