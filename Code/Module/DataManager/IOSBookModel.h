#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The book files a scan found: searched by name and size text (books have no
// deleted state), kept in the order reported, and exported as plain copies
// into one folder. Progress is counted in bytes.
class IOSBookModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSBookModel(IOSDataType type = IOSDataTypeBook, QObject *parent = nullptr);

    // Bytes of the selected books.
    qint64 totalSize() const override;
    // Keeps the books whose name or size text contains the condition's text;
    // the state filter is not applied.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;

    // Copies the selected books into <path>/<localized "Books">, each under
    // its name made one safe file name, numbered "name(1).epub" when taken.
    // A book without a local path is skipped without a progress call; every
    // other one reports (its size, totalSize). Completion: 0 nothing copied
    // (also with nothing selected), 1 some, 2 every selected book.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test of one book (empty text: yes).
    bool _iBook(const IOSBaseItemPtr &item, const QString &text) const;
};
