#pragma once

#include <QString>
#include <QtGlobal>

// One bit per kind of data a scan finds; the value is 1 shifted left by the
// bit number. Bits 0 and 36 to 39 carry no data type.
using IOSDataType = quint64;

namespace IOSDataTypeBit {
constexpr IOSDataType bit(int n)
{
    return IOSDataType(1) << n;
}
} // namespace IOSDataTypeBit

enum : IOSDataType {
    IOSDataTypePhoto = IOSDataTypeBit::bit(1),
    IOSDataTypePhotoVideo = IOSDataTypeBit::bit(2),
    IOSDataTypeAppPhoto = IOSDataTypeBit::bit(3),
    IOSDataTypeAppAudio = IOSDataTypeBit::bit(4),
    IOSDataTypeAppVideo = IOSDataTypeBit::bit(5),
    IOSDataTypeAppDocument = IOSDataTypeBit::bit(6),
    IOSDataTypeBook = IOSDataTypeBit::bit(7),
    IOSDataTypeVoiceMemo = IOSDataTypeBit::bit(8),
    IOSDataTypeVoiceMail = IOSDataTypeBit::bit(9),
    IOSDataTypeContact = IOSDataTypeBit::bit(10),
    IOSDataTypeCallHistory = IOSDataTypeBit::bit(11),
    IOSDataTypeFaceTime = IOSDataTypeBit::bit(12),
    IOSDataTypeSafariBookmark = IOSDataTypeBit::bit(13),
    IOSDataTypeSafariHistory = IOSDataTypeBit::bit(14),
    IOSDataTypeCalendar = IOSDataTypeBit::bit(15),
    IOSDataTypeReminder = IOSDataTypeBit::bit(16),
    IOSDataTypeNote = IOSDataTypeBit::bit(17),
    IOSDataTypeNoteAttachment = IOSDataTypeBit::bit(18),
    IOSDataTypeSMS = IOSDataTypeBit::bit(19),
    IOSDataTypeSMSAttachment = IOSDataTypeBit::bit(20),
    IOSDataTypeWhatsApp = IOSDataTypeBit::bit(21),
    IOSDataTypeWhatsAppAttachment = IOSDataTypeBit::bit(22),
    IOSDataTypeKik = IOSDataTypeBit::bit(23),
    IOSDataTypeKikAttachment = IOSDataTypeBit::bit(24),
    IOSDataTypeLine = IOSDataTypeBit::bit(25),
    IOSDataTypeLineAttachment = IOSDataTypeBit::bit(26),
    IOSDataTypeViber = IOSDataTypeBit::bit(27),
    IOSDataTypeViberCallHistory = IOSDataTypeBit::bit(28),
    IOSDataTypeViberAttachment = IOSDataTypeBit::bit(29),
    IOSDataTypeWeChat = IOSDataTypeBit::bit(30),
    IOSDataTypeWeChatAttachment = IOSDataTypeBit::bit(31),
    IOSDataTypeCalendarAttachment = IOSDataTypeBit::bit(32),
    IOSDataTypeReminderAttachment = IOSDataTypeBit::bit(33),
    IOSDataTypeWhatsAppBusiness = IOSDataTypeBit::bit(34),
    IOSDataTypeWhatsAppBusinessAttachment = IOSDataTypeBit::bit(35),
    IOSDataTypeWeChatContact = IOSDataTypeBit::bit(40),
    IOSDataTypeiCloudDisk = IOSDataTypeBit::bit(41),
    IOSDataTypeAll = 0xffffffffffffULL,
};

// The bit's name without its prefix ("Contact", "SMS", "CallHistory"); empty
// for a value that is not exactly one known bit.
QString IOSDataTypeName(IOSDataType type);
// The bit number of a one-bit value, -1 otherwise.
int IOSDataTypeBitNumber(IOSDataType type);
