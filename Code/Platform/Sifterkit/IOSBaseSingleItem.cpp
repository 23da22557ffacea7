/*
 * Holds the parts of a chat message that are made on demand. The shown send date has three
 * sources: the flag wins over the maker, and the maker over a set text, so each setter switches
 * off whatever would hide its own value. The source row comes from a shared table or from a set
 * map. The side block for rare fields is made only when there is something to put in it.
 */
#include "IOSBaseSingleItem.h"

#include "IOSChatAttachmentItem.h"
#include "private/MessageSourceRows.h"
#include "private/ParseUtil.h"

IOSBaseSingleItem::IOSBaseSingleItem() = default;

// Defined here because the header only forward-declares MessageSourceRows, and releasing the
// pointer to it needs the full type.
IOSBaseSingleItem::~IOSBaseSingleItem() = default;

QString IOSBaseSingleItem::previewText() const
{
    const QString body = text();
    if (!body.isEmpty())
        return body;
    const auto file = attachment();
    // Both the flag and the attachment record are required; with either one missing the preview is
    // empty.
    if (!isAttachment() || !file)
        return QString();
    switch (file->type()) {
    case ChatAttachmentKindPicture:
    case ChatAttachmentKindPicture2:
    case ChatAttachmentKindPicture3:
        return QStringLiteral("[Picture]");
    case ChatAttachmentKindVideo:
        return QStringLiteral("[Video]");
    case ChatAttachmentKindVoice:
        return QStringLiteral("[Voice]");
    case ChatAttachmentKindLocation:
        return QStringLiteral("[Location]");
    case ChatAttachmentKindContact:
        return QStringLiteral("[Contact]");
    case ChatAttachmentKindLink:
        return QStringLiteral("[Link]");
    case ChatAttachmentKindCall:
    case ChatAttachmentKindCall2:
        return QStringLiteral("[Call]");
    case ChatAttachmentKindFile:
    case ChatAttachmentKindFile2:
        return QStringLiteral("[File]");
    default:
        return QString();
    }
}

QVariant IOSBaseSingleItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSBaseSingleItem)
    return IOSBaseItem::valueForKey(key);
}

QString IOSBaseSingleItem::strSendDate() const
{
    if (m_showsSendDate)
        return ParseUtil::displayDate(sendDate());
    if (!m_rare)
        return QString();
    // An empty std::function tests false, so without a maker the set text is returned.
    return m_rare->strSendDateMaker ? m_rare->strSendDateMaker() : m_rare->strSendDate;
}

void IOSBaseSingleItem::setStrSendDate(const QString &value)
{
    // Cleared before the early return, so setting an empty text on a message that shows sendDate
    // gives an empty text, not the date.
    m_showsSendDate = false;
    if (!m_rare && IOSItemRare::isDefault(value))
        return;
    if (!m_rare)
        m_rare = std::make_unique<RareFields>();
    m_rare->strSendDate = value;
    m_rare->strSendDateMaker = nullptr;
}

void IOSBaseSingleItem::setStrSendDateMaker(std::function<QString()> maker)
{
    // A null maker also ends the showing of sendDate; a text set earlier then becomes visible
    // again.
    m_showsSendDate = false;
    if (!m_rare && !maker)
        return;
    if (!m_rare)
        m_rare = std::make_unique<RareFields>();
    m_rare->strSendDateMaker = std::move(maker);
}

void IOSBaseSingleItem::showSendDateOnRead()
{
    m_showsSendDate = true;
    if (m_rare)
        m_rare->strSendDateMaker = nullptr;
}

QVariantMap IOSBaseSingleItem::rawData() const
{
    // The table row wins over a set map. The map is built anew on each call, so keep the result
    // when reading several columns.
    if (m_sourceRows)
        return m_sourceRows->toMap(m_sourceRow, *this);
    return m_rare ? m_rare->rawData : QVariantMap();
}

void IOSBaseSingleItem::setRawData(const QVariantMap &value)
{
    // The row is let go even when the new map is empty; otherwise rawData() would go on answering
    // from the table.
    m_sourceRows.reset();
    m_sourceRow = 0;
    if (!m_rare && IOSItemRare::isDefault(value))
        return;
    if (!m_rare)
        m_rare = std::make_unique<RareFields>();
    m_rare->rawData = value;
}

void IOSBaseSingleItem::setSourceRow(const QExplicitlySharedDataPointer<MessageSourceRows> &rows, quint32 row)
{
    m_sourceRows = rows;
    m_sourceRow = row;
    // Drops the map set earlier, so that passing null rows leaves rawData() empty instead of
    // bringing the old map back.
    if (m_rare)
        m_rare->rawData.clear();
}

// With a reference count of 1 the block is reused. With 2, this message moves to a copy and the
// old block, now at 1, keeps its texts for the other holder.
IOSMessageParties &IOSBaseSingleItem::ownParties()
{
    // Written in place only when this message holds the block alone (then no
    // other message or pool can read it); every block is made here or by a
    // pool as a non-const object, so writing through the cast is sound.
    if (!m_parties || m_parties->ref.loadAcquire() != 1)
        m_parties.reset(m_parties ? new IOSMessageParties(*m_parties) : new IOSMessageParties);
    return const_cast<IOSMessageParties &>(*m_parties);
}
