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

    // The five texts of a block, or those asked for while they are looked up
    // (no copy of them is made for a look-up). Null and empty texts are apart.
    struct Texts
    {
        const QString *texts[5];
        bool operator==(const Texts &other) const;
    };

private:
    QHash<Texts, IOSMessagePartiesPtr> m_blocks;
    // The block asked for last (held by m_blocks): consecutive messages of a
    // chat often share it.
    const IOSMessageParties *m_last = nullptr;
};

size_t qHash(const MessagePartiesPool::Texts &key, size_t seed);
