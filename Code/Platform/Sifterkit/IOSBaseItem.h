#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <typeinfo>

// Base of every record the parser makes. Records are light objects shared by
// std::shared_ptr; the views set the selected flag while worker threads read
// it, so flags are atomic. A scan makes hundreds of thousands of them, so the
// base is kept small: no pointer to itself, both states in 32 bits, and no
// mutex (only records with guarded fields have one, IOS_ITEM_DECLARE_GUARD).
class IOSBaseItem
{
public:
    IOSBaseItem() = default;
    virtual ~IOSBaseItem() = default;
    IOSBaseItem(const IOSBaseItem &) = delete;
    IOSBaseItem &operator=(const IOSBaseItem &) = delete;

    // 0 existing, 1 deleted, -1 undecided (every state filter accepts it;
    // non-zero counts as deleted).
    qint64 isDeleted() const { return m_isDeleted.load(std::memory_order_relaxed); }
    void setIsDeleted(qint64 state)
    {
        // Kept in 32 bits: the states are 0, 1 and -1, and a wider one stays
        // non-zero with its sign.
        m_isDeleted.store(
            qint32(qBound(qint64(INT32_MIN), state, qint64(INT32_MAX))), std::memory_order_relaxed);
    }

    // Check state set by the views: 1 checked, 0 unchecked, -1 mixed.
    int isSelected() const { return m_isSelected.load(std::memory_order_relaxed); }
    void setSelected(int state) { m_isSelected.store(state, std::memory_order_relaxed); }

    // By-key read of a property: an invalid QVariant when the record has no
    // such property, an empty value when it has one that is empty.
    virtual QVariant valueForKey(const QString &key) const;

    // Class name of the record, for logs and class tests.
    virtual const char *className() const { return "IOSBaseItem"; }

    template <typename T> bool isKindOf() const { return dynamic_cast<const T *>(this) != nullptr; }
    template <typename T> bool isMemberOf() const { return typeid(*this) == typeid(T); }

private:
    std::atomic<qint32> m_isDeleted {0};
    std::atomic<int> m_isSelected {0};
};

using IOSBaseItemPtr = std::shared_ptr<IOSBaseItem>;
using IOSItemList = QList<std::shared_ptr<IOSBaseItem>>;

template <typename T> std::shared_ptr<T> item_cast(const IOSBaseItemPtr &item)
{
    return std::dynamic_pointer_cast<T>(item);
}
