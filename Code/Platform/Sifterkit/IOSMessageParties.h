#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

// The texts a chat message shares with the other messages of its conversation
// in the same direction: sender, receiver, service, SIM card and conversation
// identifier. A reader hands every message with the same five texts one block
// (MessagePartiesPool), so a message holds one pointer instead of five texts.
// A block that two holders share is never changed: a message's setter first
// makes the message its own copy (IOSBaseSingleItem). The count is atomic, so
// messages of one block may be copied and freed on different threads.
class IOSMessageParties : public QSharedData
{
public:
    IOSMessageParties() = default;
    IOSMessageParties(QString from, QString to, QString service, QString belong, QString sessionIdentifier)
        : from(std::move(from))
        , to(std::move(to))
        , service(std::move(service))
        , belong(std::move(belong))
        , sessionIdentifier(std::move(sessionIdentifier))
    { }

    QString from;
    QString to;
    QString service;
    QString belong;
    QString sessionIdentifier;
};

using IOSMessagePartiesPtr = QExplicitlySharedDataPointer<const IOSMessageParties>;
