#pragma once

#include <QString>

class BackupService;

// A device that misbehaves on purpose, for the tests of hosts: the backup
// service runs one of these instead of a backup when device.json's
// "script" has "hostile" (modes in docs/platform.md). Each ends the
// connection (or waits for the host to end it); answers whether the device
// may go on serving the connection.
namespace HostileBackup {

bool run(BackupService &service, const QString &mode, const QString &path);

} // namespace HostileBackup
