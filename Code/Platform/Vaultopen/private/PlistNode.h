#pragma once

#include <plist/plist.h>

#include <QByteArray>
#include <QString>

#include <memory>

// Owning pointer to a libplist node, and the few conversions this library needs.
struct PlistFree
{
    void operator()(plist_t p) const
    {
        if (p)
            plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

namespace PlistNode {

PlistPtr fromData(const QByteArray &data);
PlistPtr readFile(const QString &path);
QByteArray toBinary(plist_t node);
QByteArray toXml(plist_t node);

// Typed readers of a dictionary entry; the fallback when absent or of another kind.
QString string(plist_t dict, const char *key);
QByteArray data(plist_t dict, const char *key);
qint64 integer(plist_t dict, const char *key, qint64 fallback = 0);
bool boolean(plist_t dict, const char *key, bool fallback = false);

QString stringValue(plist_t node);
qint64 integerValue(plist_t node, qint64 fallback = 0);

} // namespace PlistNode
