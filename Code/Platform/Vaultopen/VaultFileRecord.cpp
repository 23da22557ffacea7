/*
 * Reads, builds and amends the keyed archive that describes one file of a backup. Such an archive
 * is a flat "$objects" array whose entries point to each other by index (UID), with "$top" naming
 * the root. Reading goes through PropertyList and picks fields out of a map, while building and
 * amending work on the plist nodes themselves. New objects are only ever appended, so the indexes
 * already in use stay valid.
 */
#include "VaultFileRecord.h"

#include "private/PlistNode.h"

#include "Foundation/PropertyList.h"

#include <QVariantMap>

namespace {

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The object a UID refers to inside "$objects", or the node itself when it is no UID.
plist_t resolve(plist_t objects, plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_UID)
        return node;
    uint64_t index = 0;
    plist_get_uid_val(node, &index);
    // An index past the end gives null instead of a node. The test also ensures that the narrowing
    // to 32 bits below loses nothing.
    if (index >= plist_array_get_size(objects))
        return nullptr;
    return plist_array_get_item(objects, uint32_t(index));
}

// Finds the record's dictionary by following "$top" and "root" into "$objects", checking the node
// types on the way. Both nodes still belong to the archive and must not be freed or used after it.
// On failure the answer is null and *objects is not set.
plist_t rootObject(plist_t archive, plist_t *objects)
{
    if (!archive || plist_get_node_type(archive) != PLIST_DICT)
        return nullptr;
    plist_t list = plist_dict_get_item(archive, "$objects");
    plist_t top = plist_dict_get_item(archive, "$top");
    if (!list || plist_get_node_type(list) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return nullptr;
    plist_t root = resolve(list, plist_dict_get_item(top, "root"));
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return nullptr;
    *objects = list;
    return root;
}

// The answer is the new item's UID: appended to an array of three, it makes the size 4 and gets
// index 3. The array owns the item from then on, but the caller may go on filling it through its
// pointer.
uint32_t appendObject(plist_t objects, plist_t item)
{
    plist_array_append_item(objects, item);
    return plist_array_get_size(objects) - 1;
}

// Builds the class description that an object's "$class" refers to. The chain runs from the class
// itself up to its base, and the caller has to hand the result to a tree that will own it.
plist_t newClass(const char *name, std::initializer_list<const char *> chain)
{
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    for (const char *c : chain)
        plist_array_append_item(classes, plist_new_string(c));
    plist_dict_set_item(cls, "$classes", classes);
    return cls;
}

} // namespace

bool VaultFileRecord::fromArchive(const QByteArray &archive, VaultFileRecord *record, QString *error)
{
    const QVariant value = PropertyList::unarchiveKeyed(archive);
    if (value.typeId() != QMetaType::QVariantMap)
        return setError(error, QStringLiteral("The file record is not a keyed archive."));
    const QVariantMap m = value.toMap();
    // Filled separately and copied out at the end, so a failure leaves the caller's record
    // untouched.
    VaultFileRecord r;
    // A key missing from the map does not fail the parse: the text fields become empty and the
    // numbers 0.
    r.relativePath = m.value(QStringLiteral("RelativePath")).toString();
    r.target = m.value(QStringLiteral("Target")).toString();
    r.size = m.value(QStringLiteral("Size")).toLongLong();
    r.mode = m.value(QStringLiteral("Mode")).toUInt();
    r.inodeNumber = m.value(QStringLiteral("InodeNumber")).toULongLong();
    r.userID = m.value(QStringLiteral("UserID")).toUInt();
    r.groupID = m.value(QStringLiteral("GroupID")).toUInt();
    r.lastModified = m.value(QStringLiteral("LastModified")).toLongLong();
    r.lastStatusChange = m.value(QStringLiteral("LastStatusChange")).toLongLong();
    r.birth = m.value(QStringLiteral("Birth")).toLongLong();
    r.protectionClass = m.value(QStringLiteral("ProtectionClass")).toUInt();
    r.flags = m.value(QStringLiteral("Flags")).toUInt();
    const QVariant key = m.value(QStringLiteral("EncryptionKey"));
    // A value of another type is ignored, and the record then counts as having no key.
    if (key.typeId() == QMetaType::QByteArray)
        r.encryptionKey = key.toByteArray();
    if (r.size < 0)
        return setError(error, QStringLiteral("The file record has a negative size."));
    *record = r;
    return true;
}

QByteArray VaultFileRecord::toArchive() const
{
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(archive, "$top", top);
    plist_t objects = plist_new_array();
    plist_dict_set_item(archive, "$objects", objects);
    // Index 0 is taken by the "$null" placeholder, which puts the root appended next at index 1,
    // the UID already written into "$top". Appending something between the two would break that
    // link.
    plist_array_append_item(objects, plist_new_string("$null"));

    plist_t root = plist_new_dict();
    appendObject(objects, root);
    const QByteArray path = relativePath.toUtf8();
    // The path gets index 2. With a target and a key, the target follows at 3, the key's holder at
    // 4, its class at 5 and the MBFile class at 6; without them the MBFile class moves up to 3.
    plist_dict_set_item(
        root, "RelativePath", plist_new_uid(appendObject(objects, plist_new_string(path.constData()))));
    if (!target.isEmpty()) {
        const QByteArray t = target.toUtf8();
        plist_dict_set_item(
            root, "Target", plist_new_uid(appendObject(objects, plist_new_string(t.constData()))));
    }
    plist_dict_set_item(root, "Size", plist_new_uint(uint64_t(size)));
    plist_dict_set_item(root, "Mode", plist_new_uint(mode));
    plist_dict_set_item(root, "InodeNumber", plist_new_uint(inodeNumber));
    plist_dict_set_item(root, "UserID", plist_new_uint(userID));
    plist_dict_set_item(root, "GroupID", plist_new_uint(groupID));
    plist_dict_set_item(root, "LastModified", plist_new_uint(uint64_t(lastModified)));
    plist_dict_set_item(root, "LastStatusChange", plist_new_uint(uint64_t(lastStatusChange)));
    plist_dict_set_item(root, "Birth", plist_new_uint(uint64_t(birth)));
    plist_dict_set_item(root, "ProtectionClass", plist_new_uint(protectionClass));
    plist_dict_set_item(root, "Flags", plist_new_uint(flags));
    if (!encryptionKey.isEmpty()) {
        plist_t holder = plist_new_dict();
        plist_dict_set_item(
            holder, "NS.data", plist_new_data(encryptionKey.constData(), uint64_t(encryptionKey.size())));
        const uint32_t holderIndex = appendObject(objects, holder);
        const uint32_t dataClass
            = appendObject(objects, newClass("NSMutableData", {"NSMutableData", "NSData", "NSObject"}));
        // Set after appending, because the class's index is known only then; the holder is still
        // reachable through its pointer.
        plist_dict_set_item(holder, "$class", plist_new_uid(dataClass));
        plist_dict_set_item(root, "EncryptionKey", plist_new_uid(holderIndex));
    }
    plist_dict_set_item(
        root, "$class", plist_new_uid(appendObject(objects, newClass("MBFile", {"MBFile", "NSObject"}))));

    const QByteArray out = PlistNode::toBinary(archive);
    // Frees the whole tree, since each node made above was handed to the archive or to something
    // inside it.
    plist_free(archive);
    return out;
}

// Amends the existing archive rather than rebuilding it from a VaultFileRecord, so fields that the
// struct does not hold survive.
QByteArray VaultFileRecord::withEncryptionKey(
    const QByteArray &archive, const QByteArray &encryptionKey, quint32 protectionClass, QString *error)
{
    PlistPtr plist = PlistNode::fromData(archive);
    plist_t objects = nullptr;
    plist_t root = rootObject(plist.get(), &objects);
    if (!root) {
        setError(error, QStringLiteral("The file record is not a keyed archive."));
        return {};
    }
    plist_t holder = plist_new_dict();
    plist_dict_set_item(
        holder, "NS.data", plist_new_data(encryptionKey.constData(), uint64_t(encryptionKey.size())));
    // In an archive of five objects the holder gets index 5 and its class index 6.
    const uint32_t holderIndex = appendObject(objects, holder);
    const uint32_t dataClass
        = appendObject(objects, newClass("NSMutableData", {"NSMutableData", "NSData", "NSObject"}));
    plist_dict_set_item(holder, "$class", plist_new_uid(dataClass));
    // Replaces a reference that was there before. The earlier key object stays in "$objects", as
    // removing it would shift the indexes behind it.
    plist_dict_set_item(root, "EncryptionKey", plist_new_uid(holderIndex));
    plist_dict_set_item(root, "ProtectionClass", plist_new_uint(protectionClass));
    return PlistNode::toBinary(plist.get());
}
