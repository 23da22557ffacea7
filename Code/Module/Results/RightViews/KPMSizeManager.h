#pragma once

#include "IOSBaseItem.h"

#include <QString>

// Chat sizing and naming. Placeholder until it is built: names come from
// the conversation's name field, notices are empty.
class KPMSizeManager
{
public:
    // The name under which a conversation is shown.
    static QString getSenderName(const IOSBaseItemPtr &conversation, bool shortForm);
    // The text of a notice message.
    static QString getNoticeContents(const IOSBaseItemPtr &message);
};
