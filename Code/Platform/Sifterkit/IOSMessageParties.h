#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

// The texts a chat message shares with the other messages of its conversation
// in the same direction: sender, receiver, service, SIM card and conversation
// identifier. A reader hands every message with the same five texts one block
// (MessagePartiesPool), so a message holds one pointer instead of five texts.
// A block is not changed once a message holds it: a message's setter makes
// the message its own copy first (IOSBaseSingleItem). The count is atomic, so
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

    // The same five texts, a null text and an empty one apart.
    bool sameTexts(const IOSMessageParties &other) const
    {
        return same(from, other.from) && same(to, other.to) && same(service, other.service)
            && same(belong, other.belong) && same(sessionIdentifier, other.sessionIdentifier);
    }

    QString from;
    QString to;
    QString service;
    QString belong;
    QString sessionIdentifier;

private:
    static bool same(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }
};

using IOSMessagePartiesPtr = QExplicitlySharedDataPointer<const IOSMessageParties>;
