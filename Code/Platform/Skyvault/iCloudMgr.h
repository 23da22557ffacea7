#pragma once

#include <QString>
#include <QtGlobal>

// The iCloud client library: one client object per sign-in, made by
// iCloud_manager_creater and answered through callback objects. Every call is
// synchronous and delivers its callbacks on the calling thread before it
// returns. Identifiers and texts cross as NUL-terminated UTF-8.
//
// This build serves the contract from a local account store (docs/platform.md,
// "Skyvault"); there is no connection to Apple's service.

enum iCLOUD_MANAGER_OPERATION : int {
    OPERATION_UNKNOWN = 0,
    OPERATION_LOGIN_SIGNIN = 1,
    OPERATION_LOGIN_VERIFY = 2,
    OPERATION_LOGIN_AUTHENTICATION = 3,
    OPERATION_LOGIN_MESSAGE = 4,
    OPERAION_QUERY_ACCOUNT = 5,
    OPERATON_QUERY_STORAGE = 6,
    OPERAION_QUERY_CALENDAR = 7,
    OPERAION_QUERY_CONTACT = 8,
    OPERAION_QUERY_NOTE_FOLDER = 9,
    OPERAION_QUERY_NOTE_INFO = 10,
    OPERAION_QUERY_NOTE_ATTACHMENT = 11,
    OPERAION_QUERY_NOTE_MEDIA = 12,
    OPERAION_QUERY_PHOTO_ALBUM = 13,
    OPERAION_QUERY_PHOTO_INFO = 14,
    OPERAION_QUERY_REMINDER_COLLECTION = 15,
    OPERAION_QUERY_REMINDER_LIST = 16,
    OPERAION_QUERY_REMINDER_INFO = 17,
    OPERAION_QUERY_REMINDER_ALARM = 18,
    OPERAION_QUERY_REMINDER_ATTACHMENT = 19,
    OPERAION_UNLOCK_NOTE_ATTACHMENT = 20,
    OPERAION_DECRYPT_FILE_ENCYPTED = 21,
    OPERAION_ICLOUD_DISK = 22,
};

enum iCLOUD_ALBUM_TYPE : qint32 {
    ALBUM_UNKNOWN = 0,
    ALBUM_ALL_PHOTOS,
    ALBUM_HIDDEN,
    ALBUM_DELETED,
    ALBUM_BURST,
    ALBUM_ANIMATED,
    ALBUM_DEPTH,
    ALBUM_EXPOSURE,
    ALBUM_FAVORITE,
    ALBUM_LIVE,
    ALBUM_PANORAMA,
    ALBUM_SCREENSHOT,
    ALBUM_SLOMO,
    ALBUM_TIMELAPSE,
    ALBUM_VIDEO,
    ALBUM_CUSTOM,
};

enum iCLOUD_TYPE_NUMBER : qint32 {
    NUMBER_DISK = 0,
    NUMBER_PHOTO = 1,
    NUMBER_NOTE = 2,
    NUMBER_CONTACT = 3,
    NUMBER_CALENDAR = 4,
    NUMBER_REMINDER = 5,
};

// Result codes the callers map; every other non-zero value is a failure.
enum iCLOUD_RESULT : int {
    ICLOUD_OK = 0,
    ICLOUD_SIGNIN_TWO_FACTOR = 0x1F01002,
    ICLOUD_SIGNIN_BAD_ACCOUNT = 0x1FF1001,
    ICLOUD_SIGNIN_LOCKED = 0x1FF1002,
    ICLOUD_VERIFY_WRONG_CODE = 0x3021001,
    ICLOUD_VERIFY_TOO_MANY = 0x3021002,
    ICLOUD_SEND_DEVICE_TOO_MANY = 0x2010001,
    ICLOUD_SEND_MESSAGE_TOO_MANY = 0x2011001,
    // Further codes of this build.
    ICLOUD_NETWORK_LOST = 0x4000001,
    ICLOUD_CANCELLED = 0x4000002,
    ICLOUD_NOT_SIGNED_IN = 0x4000003,
    ICLOUD_BAD_ARGUMENT = 0x4000004,
    ICLOUD_HTTP_ERROR = 0x4000005,
    ICLOUD_FILE_ERROR = 0x4000006,
    ICLOUD_NO_STORE = 0x4000007,
    ICLOUD_NOT_SUPPORTED = 0x4000008,
    ICLOUD_TIMED_OUT = 0x4000009, // no answer within the time-out
    ICLOUD_BAD_ANSWER = 0x400000A, // an answer that is not what the operation answers
    ICLOUD_REFUSED_REDIRECT = 0x400000B, // a download sent on to another server
    ICLOUD_WRONG_SIZE = 0x400000C, // a download longer or shorter than its record
};

// The user-defaults key of the time-out of one request, in milliseconds:
// no answer (or, for a download, no byte) for that long fails it.
inline constexpr const char *kiCloudRequestTimeoutKey = "iCloudRequestTimeoutMs";
inline constexpr int kiCloudRequestTimeoutDefault = 60000;

struct _ICLOUD_LOCKED_PARAM
{
    unsigned char *buf_pwd;
    unsigned char *buf_key;
    unsigned char *buf_salt;
    unsigned char *buf_vector;
    unsigned char *buf_tag;
    quint32 len_pwd;
    quint32 len_key;
    quint32 len_salt;
    quint32 len_vector;
    quint32 len_tag;
    quint32 num_iterations;
};
using ICLOUD_LOCKED_CONTEXT = _ICLOUD_LOCKED_PARAM;

class iCloudCallback
{
public:
    virtual ~iCloudCallback() = default;
    virtual void OnStart(iCLOUD_MANAGER_OPERATION operation) = 0;
    virtual void OnEnd(iCLOUD_MANAGER_OPERATION operation, int result) = 0;
    virtual void OnError(iCLOUD_MANAGER_OPERATION operation, int code, const char *text) = 0;
    virtual void OnReceived(iCLOUD_MANAGER_OPERATION operation, const char *data, quint32 length) = 0;
    // Non-zero: cancel the running operation.
    virtual int OnCancelled() = 0;
};

class iCloudDownloadCallback
{
public:
    virtual ~iCloudDownloadCallback() = default;
    virtual void OnStart() = 0;
    virtual void OnEnd(int result) = 0;
    virtual void OnError(int code, const char *text) = 0;
    virtual void OnProgress(qint64 bytes) = 0;
    // Non-zero: cancel the running download.
    virtual int OnCancelled() = 0;
};

class iCloudMgr
{
public:
    virtual ~iCloudMgr() = default;
    virtual int init() = 0;
    virtual void exit() = 0;
    virtual int login_signin(const char *appleId, const char *password, iCloudCallback *cb) = 0;
    virtual int login_signout() = 0;
    virtual int login_verify(const char *code, int byMessage, iCloudCallback *cb) = 0;
    virtual int login_send_authentication(iCloudCallback *cb) = 0;
    virtual int login_send_message(iCloudCallback *cb) = 0;
    virtual int query_account(iCloudCallback *cb) = 0;
    virtual int query_storage(iCloudCallback *cb) = 0;
    virtual int query_calendar(iCloudCallback *cb) = 0;
    virtual int query_contact(iCloudCallback *cb) = 0;
    virtual int query_note_folder(iCloudCallback *cb) = 0;
    virtual int query_note_info(iCloudCallback *cb) = 0;
    virtual int query_note_attachment(iCloudCallback *cb, const char *const *ids, quint32 count) = 0;
    virtual int query_note_media(iCloudCallback *cb, const char *const *ids, quint32 count) = 0;
    virtual int query_photo_album(iCloudCallback *cb) = 0;
    virtual int query_photo_info(
        iCloudCallback *cb, iCLOUD_ALBUM_TYPE type, quint32 photoCount, const char *albumId)
        = 0;
    virtual int query_reminder_version() = 0;
    virtual int query_reminder_collection(iCloudCallback *cb) = 0;
    virtual int query_reminder_list(iCloudCallback *cb) = 0;
    virtual int query_reminder_info(iCloudCallback *cb, const char *id) = 0;
    virtual int query_reminder_info(iCloudCallback *cb, const char *const *ids, quint32 count) = 0;
    virtual int query_reminder_alarm(iCloudCallback *cb, const char *const *ids, quint32 count) = 0;
    virtual int query_reminder_attachment(iCloudCallback *cb, const char *const *ids, quint32 count) = 0;
    virtual int unlock_note_attachment(
        iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *context, const unsigned char *bytes, quint32 length)
        = 0;
    virtual int decrypt_data_encrypted(
        iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *context, const unsigned char *bytes, quint32 length)
        = 0;
    // expectedSize: the length the record gives (-1 when unknown); another
    // length fails the download with ICLOUD_WRONG_SIZE.
    virtual int download_attachment(
        iCloudDownloadCallback *cb, const char *url, const char *path, qint64 expectedSize = -1)
        = 0;
    virtual int query_disk_info(iCloudCallback *cb) = 0;
    virtual int query_disk_trash(iCloudCallback *cb) = 0;
    virtual int query_disk_node(const char *nodeId, int length, iCloudCallback *cb) = 0;
    virtual int query_disk_url(const char *documentId, int length, iCloudCallback *cb) = 0;
    virtual long get_item_size(iCLOUD_TYPE_NUMBER type) = 0;
};

iCloudMgr *iCloud_manager_creater();
void iCloud_manager_diposer(iCloudMgr *&manager);

// The user-defaults key naming the folder of the local account store.
inline constexpr const char *kiCloudAccountStoreKey = "iCloudAccountStore";
// The account store in force: the setting, or its default.
QString iCloudAccountStorePath();
