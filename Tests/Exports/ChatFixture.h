/*
 * Builds chat records in memory through their setters, for tests to pass to an exporter: messages
 * go into sessions, and sessions into accounts. Each list is stored both as the full contents and
 * as the selected ones, so whatever a test passes in counts as selected. Two file helpers create
 * the attachments' source files and read exported ones back.
 */
#pragma once

// Small builders of chat records for the export tests.

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ChatFixture {

// The send date is the same for each message, so a test can look for it on the page. Only a
// received message gets a sender.
inline std::shared_ptr<IOSBaseSingleItem> message(
    const QString &text, bool received = true, bool deleted = false, bool selected = true)
{
    auto m = std::make_shared<IOSBaseSingleItem>();
    m->setText(text);
    m->setIsReceived(received);
    m->setIsSendSuccess(true);
    m->setFrom(received ? QStringLiteral("+1 555 0100") : QString());
    m->setStrSendDate(QStringLiteral("2024-03-01 10:00:00"));
    m->setIsDeleted(deleted ? 1 : 0);
    m->setSelected(selected ? 1 : 0);
    return m;
}

// The text starts empty; a test that needs a caption sets it afterwards.
inline std::shared_ptr<IOSBaseSingleItem> attachmentMessage(
    const std::shared_ptr<IOSChatAttachmentItem> &a, bool received = true)
{
    auto m = message(QString(), received);
    m->setIsAttachment(true);
    m->setAttachment(a);
    return m;
}

inline std::shared_ptr<IOSChatAttachmentItem> attachment(int kind, const QString &name = QString(),
    const QString &localPath = QString(), const QString &thumbPath = QString())
{
    auto a = std::make_shared<IOSChatAttachmentItem>();
    a->setType(kind);
    a->setName(name);
    a->setLocalPath(localPath);
    a->setThumbPath(thumbPath);
    return a;
}

// A session whose selected contents are the given messages.
inline std::shared_ptr<IOSBaseSessionItem> session(
    const QString &name, const IOSItemList &messages, bool deleted = false)
{
    auto s = std::make_shared<IOSBaseSessionItem>();
    s->setName(name);
    s->setIdentifier(name);
    s->setIsDeleted(deleted ? 1 : 0);
    s->setContents(messages);
    s->setFilteredContents(messages);
    s->setSelectedContents(messages);
    return s;
}

inline std::shared_ptr<IOSAccountItem> account(const QString &name, const IOSItemList &sessions)
{
    auto a = std::make_shared<IOSAccountItem>();
    a->setName(name);
    a->setDisplayAccount(name);
    a->setItems(sessions);
    a->setSelectedItems(sessions);
    return a;
}

// Missing parent folders are made first. The path is returned, so the call can stand where a path
// is expected.
inline QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// A file that cannot be opened reads as empty, so compare against content that is not empty.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ChatFixture
