#include "MessagePartiesPool.h"

#include <cstring>

namespace {

// Texts that share their characters (a message's text and its block's copy)
// are equal without comparing them.
bool same(const QString &a, const QString &b)
{
    if (a.isNull() != b.isNull() || a.size() != b.size())
        return false;
    return a.constData() == b.constData() || a == b;
}

MessagePartiesPool::Texts textsOf(const IOSMessageParties &block)
{
    return {{&block.from, &block.to, &block.service, &block.belong, &block.sessionIdentifier}};
}

} // namespace

bool MessagePartiesPool::Texts::operator==(const Texts &other) const
{
    for (int i = 0; i < 5; ++i) {
        if (!same(*texts[i], *other.texts[i]))
            return false;
    }
    return true;
}

// A look-up per message: the texts are short and the pool is local to one
// reader, so a multiply-and-shift over four characters at a time is enough
// (a few times cheaper here than the general string hash).
size_t qHash(const MessagePartiesPool::Texts &key, size_t seed)
{
    constexpr quint64 multiplier = 0x9E3779B97F4A7C15ULL;
    quint64 h = seed ^ multiplier;
    auto mix = [&](quint64 word) {
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    };
    for (const QString *text : key.texts) {
        const QChar *units = text->constData();
        qsizetype left = text->size();
        mix(quint64(left));
        for (; left >= 4; left -= 4, units += 4) {
            quint64 word;
            std::memcpy(&word, units, sizeof word);
            mix(word);
        }
        if (left > 0) {
            quint64 word = 0;
            std::memcpy(&word, units, size_t(left) * sizeof(QChar));
            mix(word);
        }
    }
    return size_t(h ^ (h >> 32));
}

IOSMessagePartiesPtr MessagePartiesPool::parties(const QString &from, const QString &to,
    const QString &service, const QString &belong, const QString &sessionIdentifier)
{
    const Texts wanted {{&from, &to, &service, &belong, &sessionIdentifier}};
    if (m_last && textsOf(*m_last) == wanted)
        return IOSMessagePartiesPtr(m_last);
    auto it = m_blocks.constFind(wanted);
    if (it == m_blocks.constEnd()) {
        IOSMessagePartiesPtr block(new IOSMessageParties(from, to, service, belong, sessionIdentifier));
        it = m_blocks.insert(textsOf(*block), block);
    }
    m_last = it->data();
    return *it;
}
