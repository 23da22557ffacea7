#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// A position in a sectioned list: item within section. Equal when both
// numbers are equal; hashes alike when equal.
class VXIndexPath
{
public:
    VXIndexPath() = default;
    static VXIndexPath indexPathForItem(qint64 item, qint64 section) { return VXIndexPath(item, section); }

    qint64 item() const { return m_item; }
    void setItem(qint64 item) { m_item = item; }
    qint64 section() const { return m_section; }
    void setSection(qint64 section) { m_section = section; }

    bool isEqual(const VXIndexPath &other) const { return *this == other; }
    friend bool operator==(const VXIndexPath &a, const VXIndexPath &b)
    {
        return a.m_section == b.m_section && a.m_item == b.m_item;
    }
    friend bool operator!=(const VXIndexPath &a, const VXIndexPath &b) { return !(a == b); }
    // Section first, then item: the order of the list.
    friend bool operator<(const VXIndexPath &a, const VXIndexPath &b)
    {
        return a.m_section != b.m_section ? a.m_section < b.m_section : a.m_item < b.m_item;
    }

    // "<VXIndexPath>{Section:%ld Item:%ld}"
    QString description() const;

private:
    VXIndexPath(qint64 item, qint64 section)
        : m_item(item)
        , m_section(section)
    { }
    qint64 m_item = 0;
    qint64 m_section = 0;
};

inline size_t qHash(const VXIndexPath &path, size_t seed = 0) noexcept
{
    return qHashMulti(seed, path.section(), path.item());
}

Q_DECLARE_METATYPE(VXIndexPath)
