#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSContactItem.h"

#include <QString>

// The page writer of the contact export: "<export>/<Contacts>/HTML/Contact.html"
// with one table per contact (picture, name block, one row per entry) and
// the pictures in the media folder beside it.
class ContactPageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &contacts,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<ContactPageWriter>());
