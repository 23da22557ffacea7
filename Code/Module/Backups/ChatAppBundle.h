#pragma once

#include <QString>

// The chat apps' bundle identifiers by app type (1 WhatsApp, 2 Viber, 3 Kik,
// 4 LINE, 5 WeChat): the one map the backup records and the chat-app module
// read.
namespace ChatAppBundle {
// Empty for any other type.
QString identifier(qint64 appType);
} // namespace ChatAppBundle
