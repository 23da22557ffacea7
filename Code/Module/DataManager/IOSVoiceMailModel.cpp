/*
 * Filters, orders and exports voicemails as audio files. A search stores its matches through
 * setFilteredItems, while an export gathers selectedItems() and lets FileCopy::copyEach ask a
 * lambda for each item's source file, target name and progress weight. The counts of copied and
 * selected items then decide the result given to the completion handler.
 */
#include "IOSVoiceMailModel.h"

#include "ExportPath.h"
#include "private/FileCopy.h"

#include "Sifterkit/IOSVoiceMailItem.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>

IOSVoiceMailModel::IOSVoiceMailModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSVoiceMailModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSVoiceMailModel::_voiceMail(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto mail = item_cast<IOSVoiceMailItem>(item);
    if (!mail)
        return false;
    return matchText(mail->sender(), text) || matchText(mail->strDate(), text)
        || matchText(mail->strDuration(), text);
}

void IOSVoiceMailModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (_voiceMail(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSVoiceMailModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto mail = item_cast<IOSVoiceMailItem>(item);
        return mail ? mail->date() : QDateTime();
    });
}

QString IOSVoiceMailModel::exportName(
    const QString &sender, const QString &strDate, const QString &source, const QString &devicePath)
{
    // Without a sender a backup file would show its stored name, so the device path is asked
    // first: "Voicemail/12.amr" gives "12.amr".
    if (sender.isEmpty())
        return devicePath.isEmpty() ? QFileInfo(source).fileName() : QFileInfo(devicePath).fileName();
    // arg() binds to the literal before the joining, so a "%1" inside the sender stays as it is.
    QString name = sender + QStringLiteral("_%1.m4a").arg(strDate);
    // A slash would split the name into folders, and Windows allows no colon in a file name.
    // Sender "Home" with date "2020/01/02 10:30" becomes "Home_2020-01-02 10-30.m4a".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

void IOSVoiceMailModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const IOSItemList selected = selectedItems();
    if (selected.isEmpty())
        return;
    ExportPath target(path + QLatin1Char('/')
        + ExportPath::safeFileName(
            NSLocalizedString(QStringLiteral("Voicemail")), QStringLiteral("Voicemail")));
    target.ensureFolder();

    // One progress call per voicemail, without a total.
    bool cancelled = false;
    const qint64 copied = FileCopy::copyEach(
        selected, target,
        [](const IOSBaseItemPtr &item) -> FileCopy::ItemFile {
            const auto mail = item_cast<IOSVoiceMailItem>(item);
            // An item of another type yields an empty entry but still counts in selected.size()
            // below.
            if (!mail)
                return {};
            // The sender and date come from the scanned data: the name is made
            // one safe component of the folder, numbered when taken.
            const QString source = mail->localpath();
            return {source, exportName(mail->sender(), mail->strDate(), source, mail->devicePath()), 1};
        },
        0, progressHandler, &cancelled);

    if (completionHandler)
        completionHandler(FileCopy::result(copied, selected.size(), cancelled));
}
