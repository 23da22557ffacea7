#pragma once

#include <QString>

#include <cstdint>

// A text kept in one small allocation rather than as a QString: Latin-1 when
// every character fits in a byte, else UTF-8 or UTF-16, whichever is
// shorter (UTF-8 only for valid UTF-16, so every text reads back exactly as
// it was set). One pointer in the record; a null text holds nothing and an
// empty one points at a shared marker, so the two stay apart. Message bodies
// use it: a scan holds hundreds of thousands of them and reads each rarely.
class IOSCompactText
{
public:
    IOSCompactText() = default;
    explicit IOSCompactText(const QString &text) { assign(text); }
    IOSCompactText(const IOSCompactText &other);
    IOSCompactText &operator=(const IOSCompactText &other);
    IOSCompactText(IOSCompactText &&other) noexcept
        : m_data(other.m_data)
    {
        other.m_data = nullptr;
    }
    IOSCompactText &operator=(IOSCompactText &&other) noexcept;
    ~IOSCompactText() { release(); }

    void assign(const QString &text);
    QString toString() const;
    bool isNull() const { return m_data == nullptr; }

    // Bytes held beside the pointer (for the benches and tests).
    qsizetype heldBytes() const;

private:
    void release();

    // [quint32: size in code units << 2 | encoding][the code units], or the
    // shared empty marker.
    char *m_data = nullptr;
};
