#pragma once

#include <cstddef>
#include <cstdint>

// The message-merge library: writes chosen messages into the message
// database (sms.db) of a fresh device backup. C interface, one merge at a
// time per record; see docs/platform.md (Mergebase) for the codes.
extern "C" {

// The one argument of RestoreSms and FreeRestoreData: 88 bytes in the
// platform's native layout. Text pointers are NUL-terminated UTF-8.
struct RestoreSmsData
{
    int32_t reserved0; // 0
    void *reserved1; // null
    const char *sourceBackup; // the backup the messages were found in
    const char *restoreBackup; // the fresh backup whose sms.db is merged into
    const char *workFolder; // where the library writes its files
    void *reserved2; // null
    void *reserved3; // null
    const char *content; // {"SMS_content": [conversation records with "content"]}
    char *result; // out: {"update_item": [...]}, owned by the library
    void *reserved4; // null
    int32_t contentLength; // bytes of content, without the terminator
    int32_t resultLength; // out: bytes of result
};

// Result codes of RestoreSms.
enum MergebaseResult : int32_t {
    MergebaseOk = 0,
    MergebaseBadArguments = 1, // a path or the content is missing
    MergebaseBadContent = 2, // the content is not the expected JSON
    MergebaseNoBackup = 3, // the fresh backup has no readable manifest
    MergebaseEncryptedBackup = 4, // encrypted backups are not merged into
    MergebaseNoMessageDatabase = 5, // the backup holds no sms.db
    MergebaseDatabaseError = 6, // sms.db is not a message database or a write failed
    MergebaseCheckFailed = 7, // the merged database failed its integrity checks
    MergebaseWorkFolderError = 8, // the work folder could not be written
};

// Prepares the library: the folder its log goes to and the application's
// resource folder. Answers 0.
int32_t InitRestoreData(const char *logsFolder, const char *resourceFolder);
// Merges; 0 on success with result and resultLength set, else a MergebaseResult.
int32_t RestoreSms(RestoreSmsData *data);
// Releases what RestoreSms put into the record; safe to call on any record.
void FreeRestoreData(RestoreSmsData *data);
}

static_assert(sizeof(void *) != 8 || sizeof(RestoreSmsData) == 88, "the merge record is 88 bytes");
static_assert(sizeof(void *) != 8 || offsetof(RestoreSmsData, content) == 56, "content at 56");
static_assert(sizeof(void *) != 8 || offsetof(RestoreSmsData, result) == 64, "result at 64");
static_assert(sizeof(void *) != 8 || offsetof(RestoreSmsData, contentLength) == 80, "lengths at 80 and 84");
