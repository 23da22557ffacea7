#include "MessagePartiesPool.h"

size_t qHash(const MessagePartiesPool::Key &key, size_t seed)
{
    const IOSMessageParties &p = *key.texts;
    return qHashMulti(seed, p.from, p.to, p.service, p.belong, p.sessionIdentifier);
}

IOSMessagePartiesPtr MessagePartiesPool::parties(const QString &from, const QString &to,
    const QString &service, const QString &belong, const QString &sessionIdentifier)
{
    const IOSMessageParties wanted(from, to, service, belong, sessionIdentifier);
    if (m_last && m_last->sameTexts(wanted))
        return m_last;
    auto it = m_blocks.constFind(Key {&wanted});
    if (it == m_blocks.constEnd()) {
        IOSMessagePartiesPtr block(new IOSMessageParties(wanted));
        it = m_blocks.insert(Key {block.data()}, block);
    }
    m_last = *it;
    return m_last;
}
