#pragma once

#include "BackupFixture.h"

#include <QDateTime>

// Items for the detail panes, written into a fixture backup from the real
// schemas (a scan of the backup then makes the records the panes show):
// - addContacts: "Ann Lee" of "Acme <b>Corp</b>" with a picture, a work, a
//   mobile, a custom-labelled ("Boat") and an unlabelled phone, a home and a
//   work e-mail, a home page, a home address, an anniversary, a birthday
//   (1990-03-15), a mother and a note; "Bo Chen" with one phone only.
// - addCalendar: "Planning" in calendar "Work" at "Room 4, 1 Main St" with
//   two invitees, an alarm, a web address and the attachment "agenda.pdf";
//   the all-day "Holiday" in the default calendar.
// - addReminders: "Call Ann" in list "Home", flagged, high priority, with an
//   alarm, a place and a note, and the picture "lease.jpg"; "Pay rent",
//   completed, without flag.
// - addWeChat: an account with "wxid_ann" (nickname "Annie", alias
//   "ann88") and "wxid_bo" (nickname "Bo", no alias).
namespace DetailPaneSamples {
inline const QDateTime kDate = QDateTime(QDate(2023, 5, 4), QTime(10, 0), Qt::UTC);
void addContacts(BackupFixture &fixture);
void addCalendar(BackupFixture &fixture);
void addReminders(BackupFixture &fixture);
void addWeChat(BackupFixture &fixture);
// A small picture as PNG bytes (width x height, one colour).
QByteArray png(const QColor &color, int width, int height);
// Hex MD5 of a text, as WeChat names its account folders and chat tables.
QString md5Hex(const QString &text);
// A WeChat contact remark as WCDB_Contact.sqlite stores it: fields 1
// nickname, 2 alias, 3 remark, each length-delimited.
QByteArray weChatRemark(const QByteArray &nickname, const QByteArray &alias, const QByteArray &note);
} // namespace DetailPaneSamples
