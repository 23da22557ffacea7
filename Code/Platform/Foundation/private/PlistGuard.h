#pragma once

#include <QByteArray>
#include <QString>

// Checks property-list bytes before they reach libplist, whose readers and
// destructor recurse once per nesting level: a hostile file nested a few
// hundred thousand levels deep would overflow the stack. Binary lists are
// walked through their offset table (references out of range, cycles and
// dictionary keys holding NUL, on which libplist aborts, are refused too); XML
// lists are scanned for container tags.
namespace PlistGuard {

bool nestingWithin(const QByteArray &data, int maxDepth, QString *error);

} // namespace PlistGuard
