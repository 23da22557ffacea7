#pragma once

#include <QVariant>

class BackupService;

// The device's side of a restore over the backup service: it reads the
// host's backup (Manifest.plist, Manifest.db, then the files its records
// name) into a staging folder, hands it to the simulated backend, which
// replaces the device folder's data only once everything is in place, and
// reports the result. A restore that ends early leaves the device as it was.
namespace BackupRestore {

// Answers whether the device may go on serving the connection.
bool run(BackupService &service, const QVariantMap &message);

} // namespace BackupRestore
