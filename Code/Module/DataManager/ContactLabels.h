#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The label texts of a contact's entries: the stored forms of the standard
// labels of each kind and the texts shown for them.
class ContactLabels
{
public:
    ContactLabels() = delete;

    // Kinds of contact label: 0 phone, 1 e-mail, 2 web page, 3 address,
    // 4 none, 5 date, 6 related name, 7 social profile, 8 instant messaging;
    // any other value behaves like 4.
    using ContactLabelType = qint64;

    // The stored forms of the standard labels of a kind (empty for 4).
    static QStringList standardLableStringWithType(ContactLabelType type);
    // The display labels of a kind, as "Localizable" keys, position by
    // position with the standard labels; the last one is the kind's "other".
    static QStringList localLableStringWithContactLableTyle(ContactLabelType type);
    // The localized text shown for a stored label: the display label of the
    // standard label that equals it when spaces and case are ignored, the
    // kind's "other" label for "label_defalut", "Unknown" for an empty
    // label, else the label itself (looked up, usually unchanged).
    static QString convertContactLocalizedStrWithOrgLable(const QString &orgLabel, ContactLabelType type);
};
