#pragma once

#include "../IOSMessageParties.h"

#include <QHash>
#include <QString>

// Hands every message of one reader run with the same sender, receiver,
// service, SIM card and conversation the same block of these texts, so a
// conversation's messages share one block per sender and direction. One pool
// per reader run, used by the thread that makes the records; the blocks
// outlive it in the messages that hold them.
class MessagePartiesPool
{
public:
    IOSMessagePartiesPtr parties(const QString &from, const QString &to, const QString &service,
        const QString &belong, const QString &sessionIdentifier);

private:
    // Keyed by the texts of a block: the pool's own block, or the texts asked
    // for while they are looked up. Null and empty texts are apart.
    struct Key
    {
        const IOSMessageParties *texts;
        bool operator==(const Key &other) const { return texts->sameTexts(*other.texts); }
    };
    friend size_t qHash(const Key &key, size_t seed);

    QHash<Key, IOSMessagePartiesPtr> m_blocks;
    // The block asked for last: consecutive messages of a chat often share it.
    IOSMessagePartiesPtr m_last;
};
