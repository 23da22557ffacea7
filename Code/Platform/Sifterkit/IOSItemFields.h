#pragma once

#include <QLatin1StringView>
#include <QMutexLocker>
#include <QString>
#include <QVariant>
#include <atomic>

// Field helpers of the item records. A record class lists its fields once in a
// field list macro F(Type, getter, setter) and expands it with these helpers:
// plain fields, fields guarded by the record's mutex (texts and images that
// thumbnail queues fill while the views read them), and the by-key read.

#define IOS_ITEM_FIELD(Type, name, setter)                                     \
public:                                                                        \
    Type name() const { return m_##name; }                                     \
    void setter(const Type &value) { m_##name = value; }                       \
                                                                               \
private:                                                                       \
    Type m_##name{};

#define IOS_ITEM_GUARDED_FIELD(Type, name, setter)                             \
public:                                                                        \
    Type name() const                                                          \
    {                                                                          \
        QMutexLocker locker(&m_guardMutex);                                    \
        return m_##name;                                                       \
    }                                                                          \
    void setter(const Type &value)                                             \
    {                                                                          \
        QMutexLocker locker(&m_guardMutex);                                    \
        m_##name = value;                                                      \
    }                                                                          \
                                                                               \
private:                                                                       \
    Type m_##name{};

#define IOS_ITEM_ATOMIC_FLAG(name, setter)                                     \
public:                                                                        \
    bool name() const { return m_##name.load(std::memory_order_relaxed); }     \
    void setter(bool value) { m_##name.store(value, std::memory_order_relaxed); } \
                                                                               \
private:                                                                       \
    std::atomic<bool> m_##name{false};

#define IOS_ITEM_VALUE_FOR_KEY(Type, name, setter)                             \
    if (key == QLatin1StringView(#name))                                       \
        return QVariant::fromValue(name());

#define IOS_ITEM_FLAG_VALUE_FOR_KEY(name, setter)                              \
    if (key == QLatin1StringView(#name))                                       \
        return QVariant(name());
