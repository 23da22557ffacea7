#pragma once

#include "BackupFixture.h"

// Sample content for backups built by tests and bench tools, from the real
// schemas. What each adds, and so how many items a scan must find:
// - addContacts: count contacts.
// - addMessages: messages + 1 messages (the last only in the write-ahead
//   log) over the conversations; one in a thousand recently deleted.
// - addCalls: count calls, every tenth a FaceTime call.
// - addPhotos: count assets, every twentieth a video; one in a hundred trashed.
// - addWhatsApp: messages over the conversations, every tenth a picture.
namespace SampleBackup {
void addContacts(BackupFixture &fixture, int count);
void addMessages(BackupFixture &fixture, int messages, int conversations);
void addCalls(BackupFixture &fixture, int count);
void addPhotos(BackupFixture &fixture, int count);
void addWhatsApp(BackupFixture &fixture, int messages, int conversations);
} // namespace SampleBackup
