/*
 * Finds a backed-up file's size and times in a binary property list by following object indices,
 * without building any objects. The constructor checks the header and trailer once; after that
 * each lookup turns an object index into a byte offset through the offset table. read() goes from
 * the top dictionary through $top and root to an entry of $objects, then looks up three keys in
 * that entry. A failed step gives an empty optional or false. The reader only points into the byte
 * array, which must outlive it.
 */
#include "ManifestFileRecord.h"

#include <cstring>
#include <optional>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (property list dates count from 2001).
constexpr qint64 kSeconds1970To2001 = 978307200;

// Just enough of a binary property list ("bplist00") to walk a keyed
// archive's dictionaries: objects are found through the offset table, and
// every read is bounded by the data.
class BinaryPlist
{
public:
    explicit BinaryPlist(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(data.size())
    {
        // Magic (8 bytes) and trailer (32) are the least a list can have. On shorter or other data
        // m_ok stays false, and offsetOf() then answers -1 for any index.
        if (m_size < 8 + 32 || std::memcmp(m_data, "bplist00", 8) != 0)
            return;
        const qsizetype trailer = m_size - 32;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        m_count = number(trailer + 8, 8).value_or(0);
        m_top = number(trailer + 16, 8).value_or(0);
        m_table = number(trailer + 24, 8).value_or(0);
        const bool sizesOk = m_offsetSize >= 1 && m_offsetSize <= 8 && m_refSize >= 1 && m_refSize <= 8;
        // sizesOk comes first because the division needs a nonzero offset size. Dividing, not
        // multiplying, keeps a huge count from wrapping: with the trailer at 1000, the table at
        // 900 and 2-byte offsets, at most 50 objects are accepted. offsetOf() relies on this bound
        // for its own multiplication.
        m_ok = sizesOk && m_top < m_count && m_table >= 8 && m_table < quint64(trailer)
            && m_count <= (quint64(trailer) - m_table) / quint64(m_offsetSize);
    }

    bool ok() const { return m_ok; }
    quint64 top() const { return m_top; }

    // Index of the value under an ASCII key of a dictionary object.
    std::optional<quint64> dictValue(quint64 dict, const char *key) const
    {
        qsizetype start = 0;
        quint64 entries = 0;
        if (!container(dict, 0xD, &start, &entries))
            return std::nullopt;
        const qsizetype keyLength = qsizetype(std::strlen(key));
        for (quint64 i = 0; i < entries; ++i) {
            const auto keyRef = number(start + qsizetype(i) * m_refSize, m_refSize);
            // All key references come first, then all value references in the same order. With 3
            // entries of 1-byte references starting at 50, key 1 is at 51 and its value at 54.
            if (keyRef && isAsciiKey(*keyRef, key, keyLength))
                return number(start + qsizetype(entries + i) * m_refSize, m_refSize);
        }
        return std::nullopt;
    }
    // Index of an array's element.
    std::optional<quint64> arrayValue(quint64 array, quint64 index) const
    {
        qsizetype start = 0;
        quint64 entries = 0;
        if (!container(array, 0xA, &start, &entries) || index >= entries)
            return std::nullopt;
        return number(start + qsizetype(index) * m_refSize, m_refSize);
    }
    // The number of a keyed-archive reference (UID) object.
    std::optional<quint64> uid(quint64 object) const
    {
        const qsizetype at = offsetOf(object);
        if (at < 0 || (m_data[at] >> 4) != 0x8)
            return std::nullopt;
        // The low half of the marker is the byte count less one: 0x80 is followed by one byte,
        // 0x81 by two. Counts above 8 are refused by number().
        return number(at + 1, (m_data[at] & 0xF) + 1);
    }
    // An integer, real or date (then as Unix seconds) object, as whole units.
    std::optional<qint64> integer(quint64 object) const
    {
        const qsizetype at = offsetOf(object);
        if (at < 0)
            return std::nullopt;
        const int kind = m_data[at] >> 4;
        const int low = m_data[at] & 0xF;
        if (kind == 0x1 && low <= 4) {
            // 16-byte integers carry the value in their low 8 bytes.
            const int bytes = 1 << qMin(low, 3);
            const auto value = number(at + 1 + (low == 4 ? 8 : 0), bytes);
            // Shorter integers are zero-extended, so a one-byte 0xFF is 255; only values that fill
            // 8 bytes can come out negative.
            return value ? std::optional<qint64>(qint64(*value)) : std::nullopt;
        }
        if ((kind == 0x2 && (low == 2 || low == 3)) || m_data[at] == 0x33) {
            const auto raw = number(at + 1, low == 2 ? 4 : 8);
            if (!raw)
                return std::nullopt;
            double value = 0;
            if (low == 2) {
                float f = 0;
                const quint32 bits = quint32(*raw);
                std::memcpy(&f, &bits, sizeof f);
                value = f;
            } else {
                const quint64 bits = *raw;
                std::memcpy(&value, &bits, sizeof value);
            }
            // Written so that NaN fails too, since converting NaN or an out-of-range double to an
            // integer is undefined. The limit also leaves room for adding the 1970 to 2001 offset.
            if (!(value > -9.2e18 && value < 9.2e18))
                return std::nullopt;
            // The fraction is cut off toward zero before the shift: a date of 700000000.5 gives
            // 1678307200.
            return qint64(value) + (m_data[at] == 0x33 ? kSeconds1970To2001 : 0);
        }
        return std::nullopt;
    }

private:
    std::optional<quint64> number(qsizetype at, int bytes) const
    {
        // Values are big-endian. This is the bounds check behind the numeric reads, so callers may
        // pass positions taken from damaged data.
        if (at < 0 || bytes < 1 || bytes > 8 || at + bytes > m_size)
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }
    // Where an object starts; -1 when its index or offset is outside the data.
    qsizetype offsetOf(quint64 object) const
    {
        if (!m_ok || object >= m_count)
            return -1;
        const auto offset = number(qsizetype(m_table + object * quint64(m_offsetSize)), m_offsetSize);
        // Objects lie between the 8-byte header and the offset table; an offset outside that range
        // is damage.
        if (!offset || *offset < 8 || *offset >= m_table)
            return -1;
        return qsizetype(*offset);
    }
    // The length of a marker with a count (strings, arrays, dictionaries) and
    // where its content starts.
    bool lengthOf(qsizetype at, quint64 *length, qsizetype *content) const
    {
        const int low = m_data[at] & 0xF;
        if (low != 0xF) {
            *length = quint64(low);
            *content = at + 1;
            return true;
        }
        // A low half of 0xF means the count follows as an integer object of its own. The bytes DF
        // 10 14 are a dictionary of 20 entries whose references start 3 bytes after the marker.
        if (at + 1 >= m_size || (m_data[at + 1] >> 4) != 0x1 || (m_data[at + 1] & 0xF) > 3)
            return false;
        const int bytes = 1 << (m_data[at + 1] & 0xF);
        const auto value = number(at + 2, bytes);
        if (!value)
            return false;
        *length = *value;
        *content = at + 2 + bytes;
        return true;
    }
    bool container(quint64 object, int kind, qsizetype *start, quint64 *entries) const
    {
        const qsizetype at = offsetOf(object);
        if (at < 0 || (m_data[at] >> 4) != kind || !lengthOf(at, entries, start))
            return false;
        const quint64 refs = *entries * (kind == 0xD ? 2 : 1);
        // A damaged count may have wrapped refs, but the limit on entries rejects it. What passes
        // has its references wholly before the offset table, so the position arithmetic in
        // dictValue() and arrayValue() stays in range.
        return *entries <= m_count * 2 && quint64(*start) + refs * quint64(m_refSize) <= m_table;
    }
    bool isAsciiKey(quint64 object, const char *key, qsizetype keyLength) const
    {
        const qsizetype at = offsetOf(object);
        quint64 length = 0;
        qsizetype content = 0;
        if (at < 0 || (m_data[at] >> 4) != 0x5 || !lengthOf(at, &length, &content))
            return false;
        // The length is compared first, so the bounds check and memcmp use the caller's key length
        // and not a count from the data.
        return length == quint64(keyLength) && content + keyLength <= m_size
            && std::memcmp(m_data + content, key, size_t(keyLength)) == 0;
    }

    const uchar *m_data = nullptr;
    qsizetype m_size = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_table = 0;
    bool m_ok = false;
};

} // namespace

// Answers false only when the root dictionary can't be reached, and the record is then untouched.
// Once it is reached the answer is true even if all three keys are absent.
bool ManifestFileRecord::read(const QByteArray &data, ManifestFileRecord *record)
{
    const BinaryPlist plist(data);
    if (!plist.ok())
        return false;
    const auto objects = plist.dictValue(plist.top(), "$objects");
    const auto top = plist.dictValue(plist.top(), "$top");
    const auto rootRef = top ? plist.dictValue(*top, "root") : std::nullopt;
    const auto rootIndex = rootRef ? plist.uid(*rootRef) : std::nullopt;
    const auto root = objects && rootIndex ? plist.arrayValue(*objects, *rootIndex) : std::nullopt;
    if (!root)
        return false;
    // A value is stored inline or as a reference into $objects.
    auto number = [&](const char *key) -> std::optional<qint64> {
        auto value = plist.dictValue(*root, key);
        if (!value)
            return std::nullopt;
        // uid() gives a value only for a reference object, so an inline number skips this step. A
        // value of 80 05 is replaced by element 5 of $objects; one reference is followed, not a
        // chain.
        if (const auto ref = plist.uid(*value)) {
            value = plist.arrayValue(*objects, *ref);
            if (!value)
                return std::nullopt;
        }
        return plist.integer(*value);
    };
    const auto size = number("Size");
    const auto modified = number("LastModified");
    const auto created = number("Birth");
    // A missing size leaves the field as the caller set it, while missing times are written as 0.
    if (size)
        record->size = *size;
    record->modified = modified.value_or(0);
    record->created = created.value_or(0);
    return true;
}
