#pragma once

#include <QLatin1StringView>
#include <QMutexLocker>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

// Field helpers of the item records: plain fields, fields guarded by the
// record's mutex (texts and images that thumbnail queues fill while the views
// read them), list fields with their append, atomic view flags, and the by-key
// read, all expanded from one field list per record (see the end).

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

// A list field: get, set, and append one value or a list (readers build
// their lists without copying the whole list out and back).
#define IOS_ITEM_LIST_FIELD(Type, name, setter, appender)                      \
public:                                                                        \
    Type name() const { return m_##name; }                                     \
    void setter(const Type &value) { m_##name = value; }                       \
    void appender(const Type::value_type &value) { m_##name.append(value); }   \
    void appender(const Type &values) { m_##name.append(values); }             \
                                                                               \
private:                                                                       \
    Type m_##name{};

#define IOS_ITEM_GUARDED_LIST_FIELD(Type, name, setter, appender)              \
    IOS_ITEM_GUARDED_FIELD(Type, name, setter)                                 \
public:                                                                        \
    void appender(const Type::value_type &value)                               \
    {                                                                          \
        QMutexLocker locker(&m_guardMutex);                                    \
        m_##name.append(value);                                                \
    }                                                                          \
    void appender(const Type &values)                                          \
    {                                                                          \
        QMutexLocker locker(&m_guardMutex);                                    \
        m_##name.append(values);                                               \
    }                                                                          \
                                                                               \
private:

// A field that may be made only when it is read: set as a value, or as a
// maker that is called on each read (a record's source row, which only a
// restore reads, is kept as its few columns rather than as a map per record).
#define IOS_ITEM_MADE_FIELD(Type, name, setter)                                \
public:                                                                        \
    Type name() const { return m_##name##Maker ? m_##name##Maker() : m_##name; } \
    void setter(const Type &value)                                             \
    {                                                                          \
        m_##name = value;                                                      \
        m_##name##Maker = nullptr;                                             \
    }                                                                          \
    void setter##Maker(std::function<Type()> maker) { m_##name##Maker = std::move(maker); } \
                                                                               \
private:                                                                       \
    Type m_##name{};                                                           \
    std::function<Type()> m_##name##Maker;

// One field list per record class, IOS_FIELDS_<Class>(X), calls
// X(kind, Type, name, setter, appender) once per field; kind is FIELD,
// GUARDED, LIST, GUARDED_LIST, FLAG or MADE, and appender names the append
// operation of a list (empty otherwise). The class declares its fields with
// IOS_ITEM_DECLARE_FIELDS(list) and its valueForKey answers them with
// IOS_ITEM_VALUE_FOR_KEYS(list), so no field can be missing from the lookup.
#define IOS_ITEM_ENTRY_FIELD(Type, name, setter, appender) IOS_ITEM_FIELD(Type, name, setter)
#define IOS_ITEM_ENTRY_GUARDED(Type, name, setter, appender) IOS_ITEM_GUARDED_FIELD(Type, name, setter)
#define IOS_ITEM_ENTRY_LIST(Type, name, setter, appender) IOS_ITEM_LIST_FIELD(Type, name, setter, appender)
#define IOS_ITEM_ENTRY_GUARDED_LIST(Type, name, setter, appender) IOS_ITEM_GUARDED_LIST_FIELD(Type, name, setter, appender)
#define IOS_ITEM_ENTRY_FLAG(Type, name, setter, appender) IOS_ITEM_ATOMIC_FLAG(name, setter)
#define IOS_ITEM_ENTRY_MADE(Type, name, setter, appender) IOS_ITEM_MADE_FIELD(Type, name, setter)
#define IOS_ITEM_DECLARE_ONE(kind, Type, name, setter, appender) IOS_ITEM_ENTRY_##kind(Type, name, setter, appender)
#define IOS_ITEM_DECLARE_FIELDS(list) list(IOS_ITEM_DECLARE_ONE)

#define IOS_ITEM_KEY_ONE(kind, Type, name, setter, appender)                   \
    if (key == QLatin1StringView(#name))                                       \
        return QVariant::fromValue(name());
#define IOS_ITEM_VALUE_FOR_KEYS(list) list(IOS_ITEM_KEY_ONE)
