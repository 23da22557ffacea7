#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSContactItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// What the contact writers (page, vCard, CSV) share: the export folder's
// title, names in the card's reading order, the one label of an unlabelled
// entry, and whole-or-absent file writes.
namespace ContactFormat {

// The stored form of the "other" label ("_$!<Other>!$_").
extern const QString kOtherLabel;

// The localized "Contacts" reduced to one safe folder name.
QString contactsTitle();
// The non-empty parts, joined by single spaces.
QString joinParts(const QStringList &parts);
// The personal name as the card's FN writes it: prefix, first, last, suffix,
// middle; empty when the card has no personal name.
QString fullName(const IOSContactItem &contact);
// Whether the card names only an organisation (no personal name at all).
bool isCompanyCard(const IOSContactItem &contact);
// The name a reader shows for the card: the personal name, else the
// organisation of a company card.
QString cardName(const IOSContactItem &contact);
// Whether an entry's label means "no label": empty, "default" or the
// scanner's "label_defalut" marker. Every format shows such entries under
// the kind's "other" label.
bool isUnlabelled(const QString &label);

std::shared_ptr<IOSContactItem> asContact(const IOSBaseItemPtr &item);
// Reports one contact handled; true when the user cancelled.
bool reportProgress(const IOSDataOperation::ProgressHandler &progressHandler);
void log(const QString &text);
// Writes bytes to a new file at target, never replacing a file and never
// through a link below root; a partial file is removed.
bool writeNewFile(const QString &root, const QString &target, const QByteArray &bytes, QString *error);

} // namespace ContactFormat
