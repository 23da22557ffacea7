/*
 * Converts binary and XML property lists to and from QVariant through libplist, and unpacks keyed
 * archives. Reading takes bytes through a nesting check into a libplist tree, which toVariant
 * turns into maps, lists and plain values; writing goes the other way, with fromVariant building a
 * tree that is then serialised. Keyed archives skip the full conversion: KeyedResolver follows the
 * references inside the tree and converts what it reaches. A guard owns the root of a parsed tree,
 * and nodes taken from inside it are only borrowed. Errors are reported as text through optional
 * pointers.
 */
#include "PropertyList.h"

#include "SafeFile.h"
#include "private/PlistGuard.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const qint64 kEpoch2001Ms = 978307200000LL;

// plist_free releases a node with everything below it, so this deleter is for the root of a tree.
// A child taken from a dictionary or array belongs to its parent and must not be wrapped, or it
// would be freed twice.
struct PlistDeleter
{
    void operator()(void *p) const
    {
        if (p)
            plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Nesting deeper than this is refused: real property lists never come close,
// and it keeps hostile input from exhausting the stack.
const int kMaxDepth = 512;

// Rounds to whole milliseconds and then shifts to the 1970 epoch: 1.5 becomes 1500 and gives
// 978307201500. NaN, infinities and anything beyond 1e15 ms (about 31,700 years) give an invalid
// date; the test has to precede the cast to qint64, which is undefined for values that do not fit.
QDateTime dateFromSeconds2001(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(kEpoch2001Ms + qint64(ms), Qt::UTC);
}

// libplist 2.2 keeps integers as 64 bits plus a width: a negative value and an
// unsigned one above INT64_MAX share their bits. Its XML writer knows which is
// which, so ask it for the rare values where that matters.
bool integerIsNegative(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // With no XML to look at, the value counts as negative and the caller keeps the signed
    // reading.
    if (!xml)
        return true;
    const QByteArray text(xml, int(length));
    plist_to_xml_free(xml);
    return text.contains("<integer>-");
}

// Walks the tree recursively, with depth growing by one per container level, and copies text and
// bytes so that the result outlives the tree. Past the limit a node reads as an empty value and
// only the first error is recorded. The walk carries on with the siblings, so the caller must look
// at error and drop the partial result.
QVariant toVariant(plist_t node, int depth, QString *error)
{
    if (!node)
        return QVariant();
    if (depth > kMaxDepth) {
        if (error && error->isEmpty())
            *error = QStringLiteral("property list nested too deeply");
        return QVariant();
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        // XML has no UID element: a UID is written as a dictionary holding
        // only "CF$UID" and an integer, and read back as a UID.
        if (plist_dict_get_size(node) == 1) {
            plist_t uidValue = plist_dict_get_item(node, "CF$UID");
            if (uidValue && plist_get_node_type(uidValue) == PLIST_UINT) {
                uint64_t u = 0;
                plist_get_uint_val(uidValue, &u);
                return QVariant::fromValue(PlistUid {u});
            }
        }
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return map;
        // Each step hands out a newly allocated key, freed here, and a value that still belongs to
        // the tree. A null value marks the end. If a key occurs twice, the later value replaces
        // the earlier one.
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            const QString k = key ? QString::fromUtf8(key) : QString();
            free(key);
            map.insert(k, toVariant(value, depth + 1, error));
        }
        free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        // The count comes from the input, so the reservation stops at 1,048,576 entries. A longer
        // array is still read in full; the list just grows as needed.
        list.reserve(int(qMin<uint32_t>(n, 1u << 20)));
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1, error));
        return list;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        // The pointer belongs to the node. Passing the length keeps text with an embedded NUL
        // whole.
        const char *s = plist_get_string_ptr(node, &length);
        return s ? QString::fromUtf8(s, qsizetype(length)) : QString();
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *p = plist_get_data_ptr(node, &length);
        return p ? QByteArray(p, qsizetype(length)) : QByteArray();
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // usec is a magnitude: it carries the sign of the seconds.
        const double seconds = sec < 0 ? double(sec) - usec / 1e6 : double(sec) + usec / 1e6;
        // A date 1.5 s before the epoch arrives as sec -1 and usec 500000, which gives -1.5 here.
        return dateFromSeconds2001(seconds);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Up to 9223372036854775807 the signed and unsigned readings agree. Above that the bits
        // are ambiguous: 18446744073709551615 could also be -1, so only these values pay for the
        // XML round trip in integerIsNegative.
        if (u <= uint64_t(std::numeric_limits<qint64>::max()))
            return QVariant::fromValue(qint64(u));
        if (integerIsNegative(node))
            return QVariant::fromValue(qint64(u));
        return QVariant::fromValue(quint64(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return QVariant::fromValue(PlistUid {u});
    }
    default:
        return QVariant();
    }
}

// Called for values from 9223372036854775808 upwards. If the XML reader yields no node,
// plist_new_uint supplies one, so the caller need not handle a null here.
plist_t bigUnsigned(quint64 value)
{
    // plist_new_uint keeps 64-bit width (written as negative); the XML reader
    // gives the 128-bit width that unsigned values above INT64_MAX need.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>"
        + QByteArray::number(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    return node ? node : plist_new_uint(value);
}

// Builds a new tree that the caller owns, or returns null on failure. A single value without a
// property-list form, however deep, fails the whole conversion: every level frees its own partial
// container and passes the null up. The first error text is the one kept, so it names the original
// cause.
plist_t fromVariant(const QVariant &value, int depth, QString *error)
{
    auto fail = [error](const QString &text) -> plist_t {
        if (error && error->isEmpty())
            *error = text;
        return nullptr;
    };
    if (depth > kMaxDepth)
        return fail(QStringLiteral("value nested too deeply"));
    if (!value.isValid())
        return fail(QStringLiteral("an empty value has no property-list form"));
    // Compared by meta type because a custom type gets its id at run time and cannot be a case
    // label in the switch below.
    if (value.metaType() == QMetaType::fromType<PlistUid>())
        return plist_new_uid(value.value<PlistUid>().value);

    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        // Shared by both map types. Once plist_dict_set_item has taken the item, the dictionary
        // owns it, so freeing dict after a later failure also releases the entries added before.
        auto add = [&](const QString &key, const QVariant &v) {
            if (key.contains(QChar(0))) {
                fail(QStringLiteral("key holding a NUL character"));
                return false;
            }
            plist_t item = fromVariant(v, depth + 1, error);
            if (!item)
                return false;
            plist_dict_set_item(dict, key.toUtf8().constData(), item);
            return true;
        };
        // A QVariantMap is walked in key order, so equal maps give entries in the same order; a
        // QVariantHash promises no order.
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!add(it.key(), it.value())) {
                    plist_free(dict);
                    return nullptr;
                }
            }
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                if (!add(it.key(), it.value())) {
                    plist_free(dict);
                    return nullptr;
                }
            }
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        const QVariantList list = value.toList();
        for (const QVariant &v : list) {
            // An invalid QVariant in the list fails too: leaving it out would shift the positions
            // of the elements after it.
            plist_t item = fromVariant(v, depth + 1, error);
            if (!item) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, item);
        }
        return array;
    }
    case QMetaType::QString: {
        // libplist takes C strings: a NUL would silently cut the text short.
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return fail(QStringLiteral("text holding a NUL character"));
        return plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A plain QDate becomes the start of that day in local time, so the stored instant depends
        // on the time zone.
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return fail(QStringLiteral("invalid date"));
        // 1.5 s before the epoch gives ms -1500, then sec -1 and a remainder of -500, passed on as
        // -500000 microseconds. The seconds must fit in 32 bits, which limits dates to about 68
        // years either side of 2001.
        const qint64 ms = dt.toMSecsSinceEpoch() - kEpoch2001Ms;
        const qint64 sec = ms / 1000; // toward zero; the remainder keeps its sign
        if (sec > std::numeric_limits<int32_t>::max() || sec < std::numeric_limits<int32_t>::min())
            return fail(QStringLiteral("date out of range"));
        return plist_new_date(int32_t(sec), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // The cast keeps the two's complement bits, so -1 is handed over as 18446744073709551615;
        // toVariant sorts out the sign when reading.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const quint64 u = value.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return bigUnsigned(u);
        return plist_new_uint(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    default:
        return fail(QStringLiteral("no property-list form for a value of type %1")
                        .arg(QString::fromLatin1(value.metaType().name())));
    }
}

} // namespace

// Returns an invalid QVariant on failure. The format is written as soon as parsing succeeds, so it
// can be set even when the conversion afterwards fails.
QVariant PropertyList::fromData(const QByteArray &data, QString *error, Format *format)
{
    if (error)
        error->clear();
    if (data.isEmpty() || data.size() > std::numeric_limits<int32_t>::max()) {
        if (error)
            *error = QStringLiteral("not a property list (empty or too large)");
        return QVariant();
    }
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size())) != 0;
    // Has to come before plist_from_memory: the depth limit in toVariant only applies once the
    // whole tree has been built. It fills in error itself.
    if (!isSafeToParse(data, error))
        return QVariant();
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    PlistPtr guard(root);
    if (!root) {
        if (error)
            *error = QStringLiteral("not a property list");
        return QVariant();
    }
    if (format)
        *format = binary ? Format::Binary : Format::Xml;
    QString convertError;
    QVariant result = toVariant(root, 0, &convertError);
    // Nesting past the limit leaves gaps in the result, so all of it is discarded rather than
    // returned incomplete.
    if (!convertError.isEmpty()) {
        if (error)
            *error = convertError;
        return QVariant();
    }
    return result;
}

// Paths starting with a colon are Qt resources and are read through QFile; others go through
// SafeFile::readAll with its size limit. Both ways end in fromData.
QVariant PropertyList::readFile(const QString &path, QString *error, Format *format)
{
    QByteArray data;
    if (path.startsWith(QLatin1Char(':'))) {
        // A resource compiled into the application.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return QVariant();
        }
        data = file.read(SafeFile::MaxWholeRead + 1);
    } else if (!SafeFile::readAll(path, SafeFile::MaxWholeRead, &data, error)) {
        return QVariant();
    }
    return fromData(data, error, format);
}

bool PropertyList::isSafeToParse(const QByteArray &data, QString *error)
{
    // Repeated from fromData because unarchiveKeyed calls this directly. The upper bound also
    // makes the later casts of the size to uint32_t lossless.
    if (data.isEmpty() || data.size() > std::numeric_limits<int32_t>::max()) {
        if (error)
            *error = QStringLiteral("not a property list (empty or too large)");
        return false;
    }
    return PlistGuard::nestingWithin(data, kMaxDepth, error);
}

// Returns an empty array on failure; a successful result is not empty, which is what writeFile
// relies on. The buffer from libplist is copied and then released with the free function matching
// its writer.
QByteArray PropertyList::toData(const QVariant &value, Format format, QString *error)
{
    if (error)
        error->clear();
    QString convertError;
    // From here the guard owns the finished tree; before this point fromVariant cleans up after
    // itself.
    PlistPtr root(fromVariant(value, 0, &convertError));
    if (!root) {
        if (error)
            *error = convertError.isEmpty() ? QStringLiteral("cannot convert value") : convertError;
        return QByteArray();
    }
    char *out = nullptr;
    uint32_t length = 0;
    QByteArray result;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &out, &length);
        if (out)
            result = QByteArray(out, qsizetype(length));
        plist_to_bin_free(out);
    } else {
        plist_to_xml(root.get(), &out, &length);
        if (out)
            result = QByteArray(out, qsizetype(length));
        plist_to_xml_free(out);
    }
    if (result.isEmpty() && error)
        *error = QStringLiteral("property list could not be written");
    return result;
}

bool PropertyList::writeFile(const QString &path, const QVariant &value, Format format, QString *error)
{
    // Serialising comes first, so a value that cannot be converted never touches the file.
    const QByteArray data = toData(value, format, error);
    if (data.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves the existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// Resolves the objects of a keyed archive straight from libplist's tree, so
// only the values of the result are converted. The archive comes from devices
// and backups, so every reference is checked: a UID out of range or one that
// leads back to an object still being resolved reads as an empty value.
class KeyedResolver
{
public:
    // The object array is borrowed: the tree it belongs to must stay alive as long as the
    // resolver.
    explicit KeyedResolver(plist_t objects)
        : m_objects(objects)
        , m_count(plist_array_get_size(objects))
    { }

    // Turns one node into its value, following references. It recurses through resolveUid,
    // resolveDict and members, and depth grows along every such path. Trouble sets m_problem and
    // yields an empty value in that place, while the rest of the archive is still resolved.
    QVariant resolve(plist_t node, int depth)
    {
        if (!node)
            return QVariant();
        if (depth > kMaxDepth) {
            m_problem = true;
            return QVariant();
        }
        uint64_t uid = 0;
        // Tested before the switch, since the XML form of a UID is a dictionary and would
        // otherwise be resolved as an ordinary one.
        if (uidOf(node, &uid))
            return resolveUid(uid, depth);
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            // Keyed archives write a nil reference as a UID pointing to the text "$null".
            if (isText(node, "$null"))
                return QVariant();
            return toVariant(node, depth, nullptr);
        case PLIST_ARRAY: {
            QVariantList out;
            const uint32_t n = plist_array_get_size(node);
            out.reserve(qsizetype(qMin<uint32_t>(n, 1u << 20)));
            for (uint32_t i = 0; i < n; ++i)
                out.append(resolve(plist_array_get_item(node, i), depth + 1));
            return out;
        }
        case PLIST_DICT:
            return resolveDict(node, depth);
        // Only leaf nodes get here, so toVariant does not recurse and needs no error pointer.
        default:
            return toVariant(node, depth, nullptr);
        }
    }

    // One flag for the whole run: it tells that some reference or structure was bad, not where.
    bool hadProblem() const { return m_problem; }

private:
    // A UID, or its XML form: a dictionary holding only "CF$UID" and an integer.
    static bool uidOf(plist_t node, uint64_t *uid)
    {
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_UID) {
            plist_get_uid_val(node, uid);
            return true;
        }
        if (type == PLIST_DICT && plist_dict_get_size(node) == 1) {
            plist_t value = plist_dict_get_item(node, "CF$UID");
            if (value && plist_get_node_type(value) == PLIST_UINT) {
                plist_get_uint_val(value, uid);
                return true;
            }
        }
        return false;
    }

    // Compares the length as well as the bytes, so "$nullable" does not match "$null".
    static bool isText(plist_t node, const char *text)
    {
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        const size_t want = strlen(text);
        return s && length == want && memcmp(s, text, want) == 0;
    }

    static QString textOf(plist_t node)
    {
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return QString();
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return s ? QString::fromUtf8(s, qsizetype(length)) : QString();
    }

    // Resolves the object at index uid of the object array. With 10 objects, UIDs 0 to 9 are valid
    // and 10 is already a problem.
    QVariant resolveUid(uint64_t uid, int depth)
    {
        if (uid >= m_count) {
            m_problem = true;
            return QVariant();
        }
        // An object referenced from many places is resolved once. Without this, objects that each
        // refer twice to the next would double the work at every level.
        auto done = m_done.constFind(uid);
        if (done != m_done.cend())
            return done.value();
        // The object is still being resolved further up the call chain. If object 3 holds 5 and 5
        // holds 3, the inner 3 reads as empty instead of recursing on.
        if (m_active.contains(uid)) {
            m_problem = true;
            return QVariant();
        }
        m_active.insert(uid);
        QVariant result = resolve(plist_array_get_item(m_objects, uint32_t(uid)), depth + 1);
        m_active.remove(uid);
        m_done.insert(uid, result);
        return result;
    }

    // The class name a "$class" reference names: the "$classname" of the
    // class object.
    QString className(plist_t classRef)
    {
        if (!classRef)
            return QString();
        uint64_t u = 0;
        // Looks the class object up directly instead of through resolveUid, because only its name
        // is needed and not its other members.
        if (uidOf(classRef, &u)) {
            if (u >= m_count) {
                m_problem = true;
                return QString();
            }
            classRef = plist_array_get_item(m_objects, uint32_t(u));
        }
        if (plist_get_node_type(classRef) == PLIST_DICT)
            return textOf(plist_dict_get_item(classRef, "$classname"));
        return textOf(classRef);
    }

    // Resolves the entries of a dictionary into a map. With a non-null cls, the "$class" entry
    // becomes that name as text; with a null one, every entry is resolved alike.
    QVariantMap members(plist_t dict, int depth, const QString &cls)
    {
        QVariantMap out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(dict, &it);
        if (!it)
            return out;
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(dict, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            const QString k = key ? QString::fromUtf8(key) : QString();
            free(key);
            if (!cls.isNull() && k == QLatin1String("$class"))
                out.insert(k, cls);
            else
                out.insert(k, resolve(value, depth + 1));
        }
        free(it);
        return out;
    }

    // Maps the common Foundation classes to plain Qt values, according to the class name. A
    // dictionary without "$class" is no archived object and keeps its own keys.
    QVariant resolveDict(plist_t dict, int depth)
    {
        plist_t classRef = plist_dict_get_item(dict, "$class");
        if (!classRef)
            return members(dict, depth, QString());
        const QString cls = className(classRef);
        const auto is = [&cls](const char *name) { return cls == QLatin1String(name); };
        if (is("NSDictionary") || is("NSMutableDictionary")) {
            plist_t keys = plist_dict_get_item(dict, "NS.keys");
            plist_t values = plist_dict_get_item(dict, "NS.objects");
            // Keys and values are two parallel arrays, paired by index. With 3 keys and 2 values,
            // two pairs are kept and the problem flag is set. Keys are turned into text, so two
            // keys with the same text leave only the later value.
            QVariantMap out;
            if (!keys || !values || plist_get_node_type(keys) != PLIST_ARRAY
                || plist_get_node_type(values) != PLIST_ARRAY) {
                m_problem = true;
                return out;
            }
            const uint32_t nk = plist_array_get_size(keys);
            const uint32_t nv = plist_array_get_size(values);
            if (nk != nv)
                m_problem = true;
            for (uint32_t i = 0; i < nk && i < nv; ++i) {
                out.insert(resolve(plist_array_get_item(keys, i), depth + 1).toString(),
                    resolve(plist_array_get_item(values, i), depth + 1));
            }
            return out;
        }
        if (is("NSArray") || is("NSMutableArray") || is("NSSet") || is("NSMutableSet") || is("NSOrderedSet")
            || is("NSMutableOrderedSet")) {
            // Sets end up as lists as well. If "NS.objects" is absent or not an array, toList
            // gives an empty list.
            return resolve(plist_dict_get_item(dict, "NS.objects"), depth + 1).toList();
        }
        if (is("NSString") || is("NSMutableString")) {
            const QVariant s = resolve(plist_dict_get_item(dict, "NS.string"), depth + 1);
            // The text may be stored as bytes, which are read as UTF-8.
            if (s.typeId() == QMetaType::QByteArray)
                return QString::fromUtf8(s.toByteArray());
            return s.toString();
        }
        if (is("NSData") || is("NSMutableData")) {
            const QVariant d = resolve(plist_dict_get_item(dict, "NS.data"), depth + 1);
            // Anything other than bytes gives an empty byte array, so the result type is the same
            // either way.
            return d.typeId() == QMetaType::QByteArray ? d : QVariant(QByteArray());
        }
        if (is("NSDate")) {
            plist_t time = plist_dict_get_item(dict, "NS.time");
            bool ok = false;
            // The time is read straight from the node without following a reference. If it is
            // absent or not convertible to a number, ok stays false and the date reads as an empty
            // value.
            const double t = time ? toVariant(time, depth + 1, nullptr).toDouble(&ok) : 0.0;
            return ok ? QVariant(dateFromSeconds2001(t)) : QVariant();
        }
        if (is("NSNull"))
            return QVariant();
        // Any other class: its members, resolved, with the class name.
        return members(dict, depth, cls);
    }

    plist_t m_objects;
    const uint64_t m_count;
    // Finished results by UID.
    QHash<quint64, QVariant> m_done;
    // UIDs now on the call chain: entered before an object is resolved and removed after, when its
    // result moves to m_done.
    QSet<quint64> m_active;
    bool m_problem = false;
};

} // namespace

// Fails with an invalid QVariant when the data is no keyed archive. Broken references inside a
// valid one are different: the result is returned with empty values in their places and error is
// set as well, so a caller that needs a complete result must check error and not just the value.
QVariant PropertyList::unarchiveKeyed(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QVariant();
    };
    QString guardError;
    if (!isSafeToParse(data, &guardError))
        return fail(guardError);
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    // Declared before the resolver, so the tree is released only after the resolver that borrows
    // from it is gone.
    PlistPtr guard(root);
    if (!root)
        return fail(QStringLiteral("not a property list"));
    plist_t objects
        = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "$objects") : nullptr;
    plist_t top = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "$top") : nullptr;
    if (!objects || !top || plist_get_node_type(objects) != PLIST_ARRAY
        || plist_get_node_type(top) != PLIST_DICT)
        return fail(QStringLiteral("not a keyed archive"));
    KeyedResolver resolver(objects);
    plist_t rootRef = plist_dict_get_item(top, "root");
    // Without a "root" entry the whole "$top" dictionary is resolved, which gives a map of its
    // named objects.
    const QVariant result = resolver.resolve(rootRef ? rootRef : top, 0);
    if (resolver.hadProblem() && error)
        *error = QStringLiteral("keyed archive has broken references");
    return result;
}
