/*
 * Expands one field list per record class into accessors, storage and a lookup by key. The class
 * hands its list to several macros, each of which calls the list with a different per-field macro,
 * and pasting the field's kind onto a name prefix picks the code for that field. Guarded fields
 * share the record's one mutex, and rare fields share one side block made on demand. Because the
 * lookup calls the accessors, a read by key follows the same locking and default rules as a direct
 * read.
 */
#pragma once

#include "IOSCompactText.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QMutexLocker>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <memory>

// Field helpers of the item records: plain fields, fields guarded by the
// record's mutex (texts and images that thumbnail queues fill while the views
// read them), list fields with their append, atomic view flags, and the by-key
// read, all expanded from one field list per record (see the end).

#define IOS_ITEM_FIELD(Type, name, setter)                                                                   \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        m_##name = value;                                                                                    \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name {};

// The getter returns by value, and the copy is made before the locker releases the mutex, so the
// caller holds a value that later writes do not touch. The mutex is not recursive: calling one of
// these accessors while already holding m_guardMutex deadlocks. Each call locks on its own, so a
// get followed by a set is not one atomic step, and two guarded fields read in a row may come from
// different moments. The class or a base of it must supply m_guardMutex through
// IOS_ITEM_DECLARE_GUARD.
#define IOS_ITEM_GUARDED_FIELD(Type, name, setter)                                                           \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        QMutexLocker locker(&m_guardMutex);                                                                  \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        QMutexLocker locker(&m_guardMutex);                                                                  \
        m_##name = value;                                                                                    \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name {};

// The flag needs no mutex, so a class with flags alone can do without IOS_ITEM_DECLARE_GUARD.
// Relaxed order makes each load and store whole but orders nothing around it: a thread that reads
// true may not yet see other fields written before the flag was set. Do not use such a flag to
// announce that other data is ready. The atomic member also makes the record non-copyable.
#define IOS_ITEM_ATOMIC_FLAG(name, setter)                                                                   \
public:                                                                                                      \
    bool name() const                                                                                        \
    {                                                                                                        \
        return m_##name.load(std::memory_order_relaxed);                                                     \
    }                                                                                                        \
    void setter(bool value)                                                                                  \
    {                                                                                                        \
        m_##name.store(value, std::memory_order_relaxed);                                                    \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::atomic<bool> m_##name {false};

// A list field: get, set, and append one value or a list (readers build
// their lists without copying the whole list out and back).
#define IOS_ITEM_LIST_FIELD(Type, name, setter, appender)                                                    \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        m_##name = value;                                                                                    \
    }                                                                                                        \
    void appender(const Type::value_type &value)                                                             \
    {                                                                                                        \
        m_##name.append(value);                                                                              \
    }                                                                                                        \
    void appender(const Type &values)                                                                        \
    {                                                                                                        \
        m_##name.append(values);                                                                             \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name {};

// Getter, setter and member come from the guarded field; the two append operations take the same
// mutex. A list is appended under a single lock, so a reader sees all of its values or none, while
// appending the values one by one lets readers in between. Appending in place also avoids the lost
// update of a get, change and set sequence, where another thread's append between the two locks
// would be overwritten. The closing label returns the class to private access, as the plain kinds
// do.
#define IOS_ITEM_GUARDED_LIST_FIELD(Type, name, setter, appender)                                            \
    IOS_ITEM_GUARDED_FIELD(Type, name, setter)                                                               \
public:                                                                                                      \
    void appender(const Type::value_type &value)                                                             \
    {                                                                                                        \
        QMutexLocker locker(&m_guardMutex);                                                                  \
        m_##name.append(value);                                                                              \
    }                                                                                                        \
    void appender(const Type &values)                                                                        \
    {                                                                                                        \
        QMutexLocker locker(&m_guardMutex);                                                                  \
        m_##name.append(values);                                                                             \
    }                                                                                                        \
                                                                                                             \
private:

// A text field kept compact (IOSCompactText: one pointer, the characters in
// one byte each where they fit): for texts a scan makes by the hundred
// thousand and the views read a few at a time. Reads make a QString.
#define IOS_ITEM_COMPACT_FIELD(Type, name, setter)                                                           \
public:                                                                                                      \
    QString name() const                                                                                     \
    {                                                                                                        \
        return m_##name.toString();                                                                          \
    }                                                                                                        \
    void setter(const QString &value)                                                                        \
    {                                                                                                        \
        m_##name.assign(value);                                                                              \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    IOSCompactText m_##name;

// The mutex of a class with GUARDED fields (records without such fields do
// not pay for one).
#define IOS_ITEM_DECLARE_GUARD                                                                               \
protected:                                                                                                   \
    mutable QMutex m_guardMutex;

// Whether a value is the one a record reads for a field it never set: such a
// value is not kept in the side block of rare fields. A null text and an empty
// one stay apart (an empty text is kept), and so do 0.0 and -0.0.
namespace IOSItemRare {
// The general case for numbers, bool and other types without an overload below; the type must be
// default constructible and comparable with ==. The rare setter calls this only while the record
// has no side block, and a true answer there means the write is dropped, so it has to match
// exactly what the getter returns without a block.
template <typename T> bool isDefault(const T &value)
{
    // 0.0 == -0.0 holds, so the sign bit has to be tested as well: 0.0 is dropped and -0.0 is
    // stored. NaN compares unequal to 0 and is stored too.
    if constexpr (std::is_floating_point_v<T>)
        return value == 0 && !std::signbit(value);
    else
        return value == T {};
}
// Being no template, this overload wins over the general one for a QString. It is needed because
// Qt's == treats a null and an empty string as equal, so the general test would drop an empty text
// and the getter would later return a null one.
inline bool isDefault(const QString &value)
{
    return value.isNull();
}
// Null means that neither a date nor a time was set. An invalid value that is not null still
// differs from a default one and is kept.
inline bool isDefault(const QDateTime &value)
{
    return value.isNull();
}
// More specialized than the general template, so it is chosen for a QList. Testing for emptiness
// spares the element type an == operator, which the general comparison would require.
template <typename T> bool isDefault(const QList<T> &value)
{
    return value.isEmpty();
}
// As for lists, an empty map equals the default one, and the value type needs no comparison.
template <typename K, typename V> bool isDefault(const QMap<K, V> &value)
{
    return value.isEmpty();
}
} // namespace IOSItemRare

// A field that most records leave empty: kept in a side block of the record
// (m_rare, declared by IOS_ITEM_DECLARE_RARE) made on the first write of a
// value other than the default, so a record pays one pointer for all of its
// rare fields. Reads of a field never set give the default value.
#define IOS_ITEM_RARE_FIELD(Type, name, setter)                                                              \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        return m_rare ? m_rare->name : Type {};                                                              \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        if (!m_rare) {                                                                                       \
            if (IOSItemRare::isDefault(value))                                                               \
                return;                                                                                      \
            m_rare = std::make_unique<RareFields>();                                                         \
        }                                                                                                    \
        m_rare->name = value;                                                                                \
    }

// Appending one value makes the side block whatever the value is, since a list holding one default
// element is no longer an empty list. Appending an empty list returns first, so it does not
// allocate a block for nothing. Neither the block pointer nor the lists in it are locked; a list
// that one thread fills while others read it belongs to GUARDED_LIST instead.
#define IOS_ITEM_RARE_LIST_FIELD(Type, name, setter, appender)                                               \
    IOS_ITEM_RARE_FIELD(Type, name, setter)                                                                  \
public:                                                                                                      \
    void appender(const Type::value_type &value)                                                             \
    {                                                                                                        \
        if (!m_rare)                                                                                         \
            m_rare = std::make_unique<RareFields>();                                                         \
        m_rare->name.append(value);                                                                          \
    }                                                                                                        \
    void appender(const Type &values)                                                                        \
    {                                                                                                        \
        if (values.isEmpty())                                                                                \
            return;                                                                                          \
        if (!m_rare)                                                                                         \
            m_rare = std::make_unique<RareFields>();                                                         \
        m_rare->name.append(values);                                                                         \
    }

// One field list per record class, IOS_FIELDS_<Class>(X), calls
// X(kind, Type, name, setter, appender) once per field; kind is FIELD,
// GUARDED, LIST, GUARDED_LIST, FLAG, COMPACT, RARE or RARE_LIST, and
// appender names the append operation of a list (empty otherwise). The class declares its fields with
// IOS_ITEM_DECLARE_FIELDS(list) and its valueForKey answers them with
// IOS_ITEM_VALUE_FOR_KEYS(list), so no field can be missing from the lookup.
#define IOS_ITEM_ENTRY_FIELD(Type, name, setter, appender) IOS_ITEM_FIELD(Type, name, setter)
// The entry macros all take the same four arguments, so that one caller can serve each kind; an
// argument the kind has no use for is dropped here. For GUARDED that is the appender, which the
// field list leaves empty.
#define IOS_ITEM_ENTRY_GUARDED(Type, name, setter, appender) IOS_ITEM_GUARDED_FIELD(Type, name, setter)
#define IOS_ITEM_ENTRY_LIST(Type, name, setter, appender) IOS_ITEM_LIST_FIELD(Type, name, setter, appender)
#define IOS_ITEM_ENTRY_GUARDED_LIST(Type, name, setter, appender)                                            \
    IOS_ITEM_GUARDED_LIST_FIELD(Type, name, setter, appender)
// The Type of the list entry is dropped: a flag is stored and returned as bool whatever the list
// says.
#define IOS_ITEM_ENTRY_FLAG(Type, name, setter, appender) IOS_ITEM_ATOMIC_FLAG(name, setter)
#define IOS_ITEM_ENTRY_COMPACT(Type, name, setter, appender) IOS_ITEM_COMPACT_FIELD(Type, name, setter)
#define IOS_ITEM_ENTRY_RARE(Type, name, setter, appender) IOS_ITEM_RARE_FIELD(Type, name, setter)
#define IOS_ITEM_ENTRY_RARE_LIST(Type, name, setter, appender)                                               \
    IOS_ITEM_RARE_LIST_FIELD(Type, name, setter, appender)
// Pastes the kind onto the prefix to select the entry macro. X(RARE, double, duration,
// setDuration, ) becomes IOS_ITEM_ENTRY_RARE(double, duration, setDuration, ) and from there
// IOS_ITEM_RARE_FIELD(double, duration, setDuration). A misspelled kind yields a macro name that
// does not exist and fails to compile. A Type with a comma in it, such as a QMap with its two
// parameters, would be split into two arguments, so give it an alias first.
#define IOS_ITEM_DECLARE_ONE(kind, Type, name, setter, appender)                                             \
    IOS_ITEM_ENTRY_##kind(Type, name, setter, appender)
// Takes the name of the list macro, not its expansion; the list is expanded only when it is called
// here with the per-field macro. The expansion leaves the class at the access level of its last
// field, private after most kinds but public after RARE and RARE_LIST, so members declared after
// it should state their own.
#define IOS_ITEM_DECLARE_FIELDS(list) list(IOS_ITEM_DECLARE_ONE)

// The side block of a class with RARE or RARE_LIST fields, IOS_ITEM_DECLARE_RARE(list)
// beside IOS_ITEM_DECLARE_FIELDS(list). A derived class's block hides its
// base's; each class's accessors reach their own.
#define IOS_ITEM_RARE_MEMBER_FIELD(Type, name)
// The kinds that keep their value in the record add nothing to the side block, yet each needs its
// empty macro here, because the whole field list is run through IOS_ITEM_RARE_ONE. A new kind
// therefore needs both an IOS_ITEM_ENTRY_ and an IOS_ITEM_RARE_MEMBER_ macro.
#define IOS_ITEM_RARE_MEMBER_GUARDED(Type, name)
#define IOS_ITEM_RARE_MEMBER_LIST(Type, name)
#define IOS_ITEM_RARE_MEMBER_GUARDED_LIST(Type, name)
#define IOS_ITEM_RARE_MEMBER_FLAG(Type, name)
#define IOS_ITEM_RARE_MEMBER_COMPACT(Type, name)
// The member bears the plain field name, without m_, because the accessors reach it as
// m_rare->name. The braces give it its default value: when a write to one rare field makes the
// block, the others in it still read as never set.
#define IOS_ITEM_RARE_MEMBER_RARE(Type, name) Type name {};
#define IOS_ITEM_RARE_MEMBER_RARE_LIST(Type, name) Type name {};
// Same pasting as in IOS_ITEM_DECLARE_ONE, with setter and appender dropped since the block holds
// data only.
#define IOS_ITEM_RARE_ONE(kind, Type, name, setter, appender) IOS_ITEM_RARE_MEMBER_##kind(Type, name)
// Pass the same list as to IOS_ITEM_DECLARE_FIELDS, or the accessors will name members the block
// lacks. It may stand after the accessors that use it, because member function bodies are compiled
// with the whole class known. Once made, the block stays for the life of the record: on a fresh
// record setDuration(0) allocates nothing, setDuration(12.5) makes the block, and a later
// setDuration(0) writes 0 into it. The unique_ptr makes the record non-copyable.
#define IOS_ITEM_DECLARE_RARE(list)                                                                          \
private:                                                                                                     \
    struct RareFields                                                                                        \
    {                                                                                                        \
        list(IOS_ITEM_RARE_ONE)                                                                              \
    };                                                                                                       \
    std::unique_ptr<RareFields> m_rare;

// Compares the key, case included, with the field's name as text and answers through the accessor,
// so a guarded field is read under its lock, a compact one comes back as a QString and a rare one
// never set gives its default. The enclosing function must call its parameter key. Renaming a
// field changes its key too, and code that passes the old text still compiles but no longer
// matches.
#define IOS_ITEM_KEY_ONE(kind, Type, name, setter, appender)                                                 \
    if (key == QLatin1StringView(#name))                                                                     \
        return QVariant::fromValue(name());
// Expands to a run of if statements tried in list order, each returning on a match. Unknown keys
// fall out at the end, so a statement that handles them, such as a call to the base class lookup,
// has to follow.
#define IOS_ITEM_VALUE_FOR_KEYS(list) list(IOS_ITEM_KEY_ONE)
