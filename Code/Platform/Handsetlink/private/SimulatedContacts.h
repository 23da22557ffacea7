#pragma once

#include "../IOSDeviceBackend.h"
#include "SimulatedBackup.h"

// The simulated device's address book: contacts are written into the
// AddressBook.sqlitedb of its backup/ folder, where its next backup finds them.
namespace SimulatedContacts {

ContactRestoreResult restore(const SimulatedBackup::Device &device,
    const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter);

} // namespace SimulatedContacts
