#pragma once

#include <QString>

#include <optional>

// Free space of the volume that holds a path, with an override for tests.
namespace DiskSpace {
// Free bytes of the volume holding path (a path not made yet is judged on
// its nearest existing parent's volume); false when the query failed.
bool volumeFreeBytes(const QString &path, double *freeBytes, QString *error);
// The same as a whole number of bytes; -1 when the query failed.
qint64 freeBytes(const QString &path);
// How many bytes are missing to write needBytes under path, keeping 60% of
// the free space untouched; 0 when there is room. A failed query counts as
// no free space.
qint64 shortfall(qint64 needBytes, const QString &path);
// The same rule for a known free-space figure.
qint64 shortfallWithFreeBytes(qint64 needBytes, double freeBytes);
// A fixed free-space figure for every volume (negative: the query fails);
// nullopt returns to the real figures.
void setOverrideForTesting(std::optional<double> freeBytes);
} // namespace DiskSpace
