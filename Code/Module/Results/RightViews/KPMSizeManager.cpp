#include "KPMSizeManager.h"

#include "IOSBaseModel.h"

QString KPMSizeManager::getSenderName(const IOSBaseItemPtr &conversation, bool)
{
    return IOSBaseModel::stringValue(conversation, QStringLiteral("name"));
}

QString KPMSizeManager::getNoticeContents(const IOSBaseItemPtr &)
{
    return {};
}
