/*
 * Searches, sorts and exports notes on top of the base model. An item must pass the base condition
 * first, and then its title, date, rich text or one of its text runs must match. Export hands the
 * selected notes to NotePageWriter and passes its result on to the completion handler. A separate
 * helper turns a run of note text into HTML that keeps its spacing and line breaks.
 */
#include "IOSNoteModel.h"

#include "HtmlBase.h"
#include "private/NotePageWriter.h"

#include "Sifterkit/IOSNoteItem.h"
#include "Foundation/Localizable.h"

IOSNoteModel::IOSNoteModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSNoteModel::totalSize() const
{
    // The size is the number of selected notes, not bytes.
    return selectedItems().size();
}

bool IOSNoteModel::_searchNoteContents(const IOSBaseItemPtr &item, const QString &text)
{
    const auto note = item_cast<IOSNoteItem>(item);
    if (!note)
        return false;
    for (const IOSNoteContent &content : note->contents()) {
        // A content part is a variant; parts that hold no string are skipped.
        if (const QString *run = std::get_if<QString>(&content); run && matchText(*run, text))
            return true;
    }
    return false;
}

bool IOSNoteModel::_note(const IOSBaseItemPtr &item, const QString &text) const
{
    // Tested before the cast, so an empty search text accepts any item.
    if (text.isEmpty())
        return true;
    const auto note = item_cast<IOSNoteItem>(item);
    if (!note)
        return false;
    return matchText(note->title(), text) || matchText(note->strDate(), text)
        || matchText(note->richText(), text) || _searchNoteContents(item, text);
}

bool IOSNoteModel::itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _note(item, condition.text());
}

void IOSNoteModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSNoteModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto note = item_cast<IOSNoteItem>(item);
        return note ? note->date() : QDateTime();
    });
}

// The format argument is ignored: the outcome is the same whatever formats are asked for.
void IOSNoteModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const qint64 result = _recvHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

QString IOSNoteModel::htmlFromTextRun(const QString &text)
{
    // The ampersand is escaped too, so a note that holds "&lt;" shows it as typed.
    QString out = HtmlBase::escape(text);
    // The order matters. Escaping comes first, or the ampersands of the entities added below would
    // be escaped as well. The separators become newlines before newlines become breaks, so a
    // paragraph separator ends as two <br>, and "a b" gives "a&nbsp;b".
    out.replace(QChar(0x2028), QLatin1Char('\n'));
    out.replace(QChar(0x2029), QStringLiteral("\n\n"));
    out.replace(QChar(0x0020), QStringLiteral("&nbsp;"));
    out.replace(QChar(0x2002), QStringLiteral("&ensp;"));
    out.replace(QChar(0x2003), QStringLiteral("&emsp;"));
    out.replace(QChar(0x2009), QStringLiteral("&thinsp;"));
    out.replace(QChar(0x200C), QStringLiteral("&zwnj;"));
    out.replace(QChar(0x200D), QStringLiteral("&zwj;"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

qint64 IOSNoteModel::_recvHtml(
    const QString &path, const IOSItemList &notes, const ProgressHandler &progressHandler)
{
    return NotePageWriter::write(path, notes, progressHandler);
}
