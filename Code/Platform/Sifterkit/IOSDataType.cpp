/*
 * Turns a one-bit data type value into its bit number, and that number into a printable name
 * through a fixed table. The name lookup runs the bit number lookup first, so both apply one rule:
 * zero and values with several bits set belong to no single type.
 */
#include "IOSDataType.h"

#include <array>
#include <bit>

namespace {

struct TypeName
{
    int bit;
    const char *name;
};

constexpr std::array<TypeName, 37> kTypeNames {{
    {1, "Photo"},
    {2, "PhotoVideo"},
    {3, "AppPhoto"},
    {4, "AppAudio"},
    {5, "AppVideo"},
    {6, "AppDocument"},
    {7, "Book"},
    {8, "VoiceMemo"},
    {9, "VoiceMail"},
    {10, "Contact"},
    {11, "CallHistory"},
    {12, "FaceTime"},
    {13, "SafariBookmark"},
    {14, "SafariHistory"},
    {15, "Calendar"},
    {16, "Reminder"},
    {17, "Note"},
    {18, "NoteAttachment"},
    {19, "SMS"},
    {20, "SMSAttachment"},
    {21, "WhatsApp"},
    {22, "WhatsAppAttachment"},
    {23, "Kik"},
    {24, "KikAttachment"},
    {25, "Line"},
    {26, "LineAttachment"},
    {27, "Viber"},
    {28, "ViberCallHistory"},
    {29, "ViberAttachment"},
    {30, "WeChat"},
    {31, "WeChatAttachment"},
    {32, "CalendarAttachment"},
    {33, "ReminderAttachment"},
    {34, "WhatsAppBusiness"},
    {35, "WhatsAppBusinessAttachment"},
    {40, "WeChatContact"},
    {41, "iCloudDisk"},
}};

} // namespace

int IOSDataTypeBitNumber(IOSDataType type)
{
    if (type == 0 || !std::has_single_bit(type))
        return -1;
    // With a single bit set, the zeros below it count its position: 1 << 19 gives 19.
    return std::countr_zero(type);
}

QString IOSDataTypeName(IOSDataType type)
{
    const int bit = IOSDataTypeBitNumber(type);
    // A rejected value arrives here as -1, which no entry holds, so it ends in the null string
    // just as the unlisted bit 36 does.
    for (const TypeName &entry : kTypeNames) {
        if (entry.bit == bit)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}
