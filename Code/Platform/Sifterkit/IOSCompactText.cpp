/*
 * Packs a QString into one malloc block, a 4-byte header followed by the characters in one of
 * three encodings, and unpacks it again on request. The pointer alone tells the states apart: null
 * for a null text, the address of the shared marker for an empty one, anything else a block that
 * this object owns by itself. Code that frees a block must rule out the marker first, because it
 * did not come from malloc.
 */
#include "IOSCompactText.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace {

// Stored in the low two bits of the header, so a value has to stay below 4.
enum Encoding : quint32 { Latin1 = 0, Utf8 = 1, Utf16 = 2 };

// The one empty text: no allocation for it, never freed.
alignas(4) char emptyMarker[4] = {0, 0, 0, 0};

// The unit count sits above the two encoding bits: 5 Latin-1 characters give the header 5 << 2 | 0
// = 20, and 5 UTF-16 units give 22, which bytesOf turns back into 10 bytes. The caller fills in
// the characters.
char *allocate(quint32 units, Encoding encoding, qsizetype bytes)
{
    char *data = static_cast<char *>(std::malloc(sizeof(quint32) + size_t(bytes)));
    if (!data)
        qFatal("IOSCompactText: out of memory");
    const quint32 header = (units << 2) | encoding;
    std::memcpy(data, &header, sizeof header);
    return data;
}

quint32 headerOf(const char *data)
{
    quint32 header;
    std::memcpy(&header, data, sizeof header);
    return header;
}

qsizetype bytesOf(quint32 header)
{
    const qsizetype units = qsizetype(header >> 2);
    return (header & 3) == Utf16 ? units * 2 : units;
}

} // namespace

IOSCompactText::IOSCompactText(const IOSCompactText &other)
{
    *this = other;
}

IOSCompactText &IOSCompactText::operator=(const IOSCompactText &other)
{
    // Without this test, release() would free the very block that is about to be copied.
    if (this == &other)
        return *this;
    release();
    if (!other.m_data || other.m_data == emptyMarker) {
        m_data = other.m_data;
        return *this;
    }
    const size_t size = sizeof(quint32) + size_t(bytesOf(headerOf(other.m_data)));
    m_data = static_cast<char *>(std::malloc(size));
    if (!m_data)
        qFatal("IOSCompactText: out of memory");
    std::memcpy(m_data, other.m_data, size);
    return *this;
}

IOSCompactText &IOSCompactText::operator=(IOSCompactText &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        other.m_data = nullptr;
    }
    return *this;
}

void IOSCompactText::release()
{
    // A null pointer needs no test of its own, as free ignores it.
    if (m_data != emptyMarker)
        std::free(m_data);
    m_data = nullptr;
}

void IOSCompactText::assign(const QString &text)
{
    release();
    if (text.isNull())
        return;
    if (text.isEmpty()) {
        m_data = emptyMarker;
        return;
    }
    // The size is kept in 30 bits; a longer text (a gigabyte) stays UTF-16
    // in units it can count, which no message reaches.
    const qsizetype length = text.size();
    // 1 << 30 units would overflow the header once shifted by two, so such a text ends the program
    // here.
    if (length >= (qsizetype(1) << 30))
        qFatal("IOSCompactText: text too long");
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    bool latin1 = true;
    for (qsizetype i = 0; i < length && latin1; ++i)
        latin1 = units[i] < 0x100;
    if (latin1) {
        m_data = allocate(quint32(length), Latin1, length);
        char *out = m_data + sizeof(quint32);
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char(units[i]);
        return;
    }
    // A lone surrogate would not survive UTF-8, so such a text goes straight to UTF-16. A tie goes
    // there too: ten Cyrillic letters take 20 bytes either way, while nine and a space take 19 in
    // UTF-8 and are kept so.
    if (text.isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        if (utf8.size() < length * 2) {
            m_data = allocate(quint32(utf8.size()), Utf8, utf8.size());
            std::memcpy(m_data + sizeof(quint32), utf8.constData(), size_t(utf8.size()));
            return;
        }
    }
    m_data = allocate(quint32(length), Utf16, length * 2);
    std::memcpy(m_data + sizeof(quint32), units, size_t(length) * 2);
}

QString IOSCompactText::toString() const
{
    if (!m_data)
        return QString();
    // Built from a literal because a plain QString() would be null, not just empty.
    if (m_data == emptyMarker)
        return QString(QLatin1StringView(""));
    const quint32 header = headerOf(m_data);
    const qsizetype units = qsizetype(header >> 2);
    const char *bytes = m_data + sizeof(quint32);
    switch (header & 3) {
    case Latin1:
        return QString::fromLatin1(bytes, units);
    case Utf8:
        return QString::fromUtf8(bytes, units);
    default: {
        QString text(units, Qt::Uninitialized);
        std::memcpy(text.data(), bytes, size_t(units) * 2);
        return text;
    }
    }
}

qsizetype IOSCompactText::heldBytes() const
{
    if (!m_data || m_data == emptyMarker)
        return 0;
    return qsizetype(sizeof(quint32)) + bytesOf(headerOf(m_data));
}
