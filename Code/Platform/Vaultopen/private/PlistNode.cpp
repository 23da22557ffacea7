/*
 * Turns property list bytes or files into libplist trees, reads typed values out of them and
 * serialises trees back to binary or XML. Parsing goes through fromData, which readFile also uses,
 * so both share one check before libplist sees the bytes. The readers never fail loudly: a null
 * node, a missing key or a wrong type gives an empty value or the caller's fallback.
 */
#include "PlistNode.h"

#include "Foundation/PropertyList.h"
#include "Foundation/SafeFile.h"

#include <QFile>

namespace PlistNode {

PlistPtr fromData(const QByteArray &data)
{
    // The same checked door as every other property list from a backup:
    // hostile nesting, broken references and NUL in keys never reach libplist.
    if (!PropertyList::isSafeToParse(data))
        return {};
    // Stays null when parsing fails, so the caller gets an empty PlistPtr.
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    return PlistPtr(root);
}

// An unreadable file and rejected content both give an empty result, so callers can't tell them
// apart.
PlistPtr readFile(const QString &path)
{
    QByteArray data;
    if (!SafeFile::readAll(path, SafeFile::MaxWholeRead, &data, nullptr))
        return {};
    return fromData(data);
}

QByteArray toBinary(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // Copies the bytes, which is why libplist's buffer can be freed right after.
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return out;
}

QByteArray toXml(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    plist_to_xml_free(bytes);
    return out;
}

QString stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    // Points into the node's own storage, so it is copied and not freed.
    const char *p = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(p, qsizetype(length));
}

qint64 integerValue(plist_t node, qint64 fallback)
{
    if (!node)
        return fallback;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Values above the signed range wrap: 2^64 - 1 comes back as -1.
        return qint64(v);
    }
    // Booleans count as numbers here, true as 1 and false as 0.
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b ? 1 : 0;
    }
    return fallback;
}

QString string(plist_t dict, const char *key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return {};
    return stringValue(plist_dict_get_item(dict, key));
}

QByteArray data(plist_t dict, const char *key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return {};
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return {};
    uint64_t length = 0;
    const char *p = plist_get_data_ptr(node, &length);
    return QByteArray(p, qsizetype(length));
}

qint64 integer(plist_t dict, const char *key, qint64 fallback)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return fallback;
    return integerValue(plist_dict_get_item(dict, key), fallback);
}

// Stricter than integer(): a number 1 under the key gives the fallback, not true.
bool boolean(plist_t dict, const char *key, bool fallback)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return fallback;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return fallback;
    uint8_t b = 0;
    plist_get_bool_val(node, &b);
    return b != 0;
}

} // namespace PlistNode
