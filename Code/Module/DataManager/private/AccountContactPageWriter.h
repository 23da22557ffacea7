#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The WeChat contact page: "<export>/<WeChat Contacts>/HTML/WeChat_Contact.html",
// per account a heading and one table per selected contact (avatar, display
// name, WeChat ID, nickname, alias), the avatars and the placeholder picture
// in the media folder beside it.
class AccountContactPageWriter : public PageWriter
{
public:
    // See PageWriter::Write. The items are accounts whose selectedItems are
    // the contacts to write; an account without contacts is left out. The
    // progress handler hears (1, 0) once per account, and a cancel stops
    // after the account being written.
    static qint64 write(const QString &path, const IOSItemList &accounts,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<AccountContactPageWriter>());
