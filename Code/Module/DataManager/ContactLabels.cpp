/*
 * Maps the stored labels of contact entries to the texts shown for them. labelKind picks a pair of
 * parallel lists by kind, and the public methods hand out those lists or use them to translate a
 * single label. A stored label is found by position in the first list, and the same position in
 * the second gives the key to localize. The tables are constant and built on first use.
 */
#include "ContactLabels.h"

#include "Foundation/Localizable.h"

namespace {

struct LabelKind
{
    QStringList standard; // stored forms
    // Left empty when the stored forms serve as display keys too, or when the kind has no labels
    // at all.
    QStringList display; // "Localizable" keys, same positions
};

const LabelKind &labelKind(ContactLabels::ContactLabelType type)
{
    static const LabelKind none;
    // The index is the label type, so the entries must stay in this order. Within an entry both
    // lists must keep the same length and order, with the "other" label last, because the fallback
    // takes the last display key. The display texts are lookup keys: altering a spelling changes
    // which entry is looked up.
    static const LabelKind kinds[] = {
        // 0 phone number
        {{QStringLiteral("Mobile"), QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("School"),
             QStringLiteral("iPhone"), QStringLiteral("Main"), QStringLiteral("HomeFAX"),
             QStringLiteral("WorkFAX"), QStringLiteral("Pager"), QStringLiteral("Other")},
            {QStringLiteral("Mobile Phone"), QStringLiteral("Home"), QStringLiteral("Work"),
                QStringLiteral("School"), QStringLiteral("iPhone"), QStringLiteral("Main Phone"),
                QStringLiteral("HomeFax"), QStringLiteral("WorkFax"), QStringLiteral("Pager Phone"),
                QStringLiteral("Other Phone")}},
        // 1 e-mail address
        {{QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("iCloud"), QStringLiteral("Other")},
            {QStringLiteral("Home Email"), QStringLiteral("Work Email"), QStringLiteral("iCloud Email"),
                QStringLiteral("Other Email")}},
        // 2 web page
        {{QStringLiteral("HomePage"), QStringLiteral("Home"), QStringLiteral("Work"),
             QStringLiteral("Other")},
            {QStringLiteral("HomePage"), QStringLiteral("Home Page"), QStringLiteral("Work Page"),
                QStringLiteral("Other Page")}},
        // 3 postal address
        {{QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("Other")},
            {QStringLiteral("Home Address"), QStringLiteral("Work Adderss"),
                QStringLiteral("Other Address")}},
        // 4 no labels
        {},
        // 5 date
        {{QStringLiteral("Anniversary"), QStringLiteral("Other")},
            {QStringLiteral("Anniversary"), QStringLiteral("Other Date")}},
        // 6 related name: stored and shown alike
        {{QStringLiteral("Mother"), QStringLiteral("Father"), QStringLiteral("Parent"),
             QStringLiteral("Brother"), QStringLiteral("Sister"), QStringLiteral("Son"),
             QStringLiteral("Daughter"), QStringLiteral("Child"), QStringLiteral("Friend"),
             QStringLiteral("Spouse"), QStringLiteral("Partner"), QStringLiteral("Assistant"),
             QStringLiteral("Manager"), QStringLiteral("Elder brother"), QStringLiteral("Elder sister"),
             QStringLiteral("Younger brother"), QStringLiteral("Younger sister"), QStringLiteral("Husband"),
             QStringLiteral("Wife"), QStringLiteral("Colleague"), QStringLiteral("Other")},
            {}},
        // 7 social profile
        {{QStringLiteral("sinaweibo"), QStringLiteral("twitter"), QStringLiteral("facebook"),
             QStringLiteral("flickr"), QStringLiteral("linkedin"), QStringLiteral("myspace"),
             QStringLiteral("Other")},
            {QStringLiteral("Sina Weibo"), QStringLiteral("Twitter"), QStringLiteral("Facebook"),
                QStringLiteral("Flicker"), QStringLiteral("LinkedIn"), QStringLiteral("MySpace"),
                QStringLiteral("Other")}},
        // 8 instant messaging
        {{QStringLiteral("QQ"), QStringLiteral("Skype"), QStringLiteral("MSN"), QStringLiteral("GoogleTalk"),
             QStringLiteral("Facebook"), QStringLiteral("AIM"), QStringLiteral("Yahoo"),
             QStringLiteral("ICQ"), QStringLiteral("Jabber"), QStringLiteral("GaduGadu"),
             QStringLiteral("Other")},
            {QStringLiteral("QQ"), QStringLiteral("Skype"), QStringLiteral("MSN Messenger"),
                QStringLiteral("Google Talk"), QStringLiteral("Facebook Messenger"), QStringLiteral("AIM"),
                QStringLiteral("Yahoo! Messenger"), QStringLiteral("ICQ"), QStringLiteral("Jabber"),
                QStringLiteral("Gadu-Gadu"), QStringLiteral("Other")}},
    };
    // The type is a plain signed integer that callers may fill with anything, so it is checked
    // before indexing. The upper bound must grow with the table.
    if (type < 0 || type > 8)
        return none;
    return kinds[type];
}

// Applied to both sides of a comparison, so "work fax" and "WorkFAX" both become "workfax".
QString normalised(const QString &label)
{
    QString out = label;
    out.remove(QLatin1Char(' '));
    return out.toLower();
}

} // namespace

QStringList ContactLabels::standardLableStringWithType(ContactLabelType type)
{
    return labelKind(type).standard;
}

QStringList ContactLabels::localLableStringWithContactLableTyle(ContactLabelType type)
{
    const LabelKind &kind = labelKind(type);
    // Related names are shown under their stored names.
    return kind.display.isEmpty() ? kind.standard : kind.display;
}

// Looks for the label among the standard ones, falls back to the kind's last display key for the
// default marker, and otherwise localizes the label itself. For type 0, "work fax" matches
// position 7 and gives the key "WorkFax".
QString ContactLabels::convertContactLocalizedStrWithOrgLable(const QString &orgLabel, ContactLabelType type)
{
    // Only a truly empty label counts as unknown; one made of spaces goes on, matches nothing and
    // is looked up as it is.
    if (orgLabel.isEmpty())
        return NSLocalizedString(QStringLiteral("Unknown"));
    const QStringList standard = standardLableStringWithType(type);
    const QStringList display = localLableStringWithContactLableTyle(type);
    const QString wanted = normalised(orgLabel);
    QString key = orgLabel;
    // The first match wins. Both returns are qsizetype, as the lambda's deduced return type
    // requires, and -1 means no match.
    const qsizetype match = [&] {
        for (qsizetype i = 0; i < standard.size(); ++i) {
            if (normalised(standard.at(i)) == wanted)
                return i;
        }
        return qsizetype(-1);
    }();
    // The size check keeps the index valid should the display list ever be shorter than the
    // standard one.
    if (match >= 0 && match < display.size())
        key = display.at(match);
    // A kind without labels has no "other" label: the text stays as it is.
    else if (orgLabel == QLatin1String("label_defalut") && !display.isEmpty())
        key = display.last();
    // For "label_defalut" the key is now "Other Address" with type 3, but still "label_defalut"
    // with type 4, which has no labels.
    return NSLocalizedString(key);
}
