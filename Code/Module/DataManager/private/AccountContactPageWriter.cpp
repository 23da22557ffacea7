/*
 * Builds one HTML page from a list of accounts, with a heading for an account and a separate table
 * for each of its selected contacts. Markup goes through a single HtmlBase object, and the page is
 * written to disk by the last step, after the loop. Pictures take another path: the placeholder
 * and the avatars go into the media folder while the loop runs, and the tables refer to them by
 * file name. The folders are therefore set up first, and a picture's final name has to be known
 * before its image tag is written.
 */
#include "AccountContactPageWriter.h"

#include "ExportPath.h"
#include "HtmlBase.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QImage>

namespace {

const QString kFontFamily = QStringLiteral("font-family:Arial;");
const QString kCentred
    = QStringLiteral("align=\"center\" style=\"word-break:break-all;word-wrap:break-word\"");
const QString kCellStyle = QStringLiteral("style=\"font-size:12px;border-bottom:rgb(255,255,255) 1px groove; "
                                          "border-right:rgb(255,255,255) 1px groove;\"");
const QString kUserPicture = QStringLiteral("user.png");

QString hintFont()
{
    return QStringLiteral("style=\"%1;font-size:20px;color:#4D4D4D;\"").arg(kFontFamily);
}

// The avatar's file name: a leading dot becomes "_" and slashes become "-",
// then the name is reduced to one safe path component.
QString avatarName(const QString &displayName)
{
    return ExportPath::safeFileName(displayName, QStringLiteral("contact"), 200) + QStringLiteral(".png");
}

// Serves as the vertical gap after a contact's table and again after an account, so the last
// contact of an account is followed by four empty paragraphs.
void emptyParagraphs(HtmlBase &html)
{
    for (int i = 0; i < 2; ++i) {
        html.pBeginWithAttribute(QString());
        html.pEnd();
    }
}

// Writes a two-cell row, label and value. The label is a localization key and is translated before
// it is escaped; the value is contact data and is escaped as it stands. Both cells share the same
// fixed width, so the rows of a table line up.
void cellRow(HtmlBase &html, const QString &colour, const QString &label, const QString &value)
{
    const QString cell = QStringLiteral("bgcolor=\"#EEF5FA\" width=130 height=\"39\" %1").arg(kCellStyle);
    html.trBeginWithAttribute(QStringLiteral("align=\"left\""));
    html.thBeginWithAttribute(cell);
    html.fontBeginWithAttribute(colour);
    html.writeShowString(HtmlBase::escape(NSLocalizedString(label)));
    html.fontEnd();
    html.thEnd();
    html.thBeginWithAttribute(cell);
    html.fontBeginWithAttribute(colour);
    html.writeShowString(HtmlBase::escape(value));
    html.fontEnd();
    html.thEnd();
    html.trEnd();
}

} // namespace

qint64 AccountContactPageWriter::write(const QString &path, const IOSItemList &accounts,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (accounts.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("WeChat Contacts"));
    const QString media = HtmlBase::mediaFolder(path, title);
    HtmlBase html;
    html.creatDirWithPath(media, HtmlBase::pagePath(path, title, QStringLiteral("WeChat_Contact.html")));

    html.writePageTop(title, kCentred, QStringLiteral(".myimg img{max-width:100%; max-height:100%}"));

    // The placeholder picture; its name is the one the copy got (a second
    // export into the same folder gets a new name, never overwriting).
    const QString userCopy
        = html.copyAttachmentPath(QStringLiteral(":/Images/ChatExport/") + kUserPicture, kUserPicture, media);
    // The tables need a bare file name, not the full path the copy returns. An empty result means
    // there was no copy, and the original name is kept so that the image source is not blank.
    const QString userPicture = userCopy.isEmpty() ? kUserPicture : QFileInfo(userCopy).fileName();
    // Avatars: one file per contact, named after the display name, numbered
    // when taken, always directly inside the media folder.
    ExportPath avatars(media);

    const QString tableAttribute = QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"%1;font-size:14px;color:#4D4D4D; table-layout:fixed; "
        "word-break:break-all;word-break:break-word; border-left:rgb(255,255,255) 1px groove; "
        "border-top:rgb(255,255,255) 1px groove;\"")
                                       .arg(kFontFamily);
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : accounts) {
        const auto account = item_cast<IOSAccountItem>(item);
        // The test looks at all contacts, while the inner loop walks the selected ones. An account
        // that has contacts but none selected still gets its heading.
        if (!account || account->contacts().isEmpty())
            continue;
        html.pBeginWithAttribute(kCentred);
        html.fontBeginWithAttribute(hintFont());
        html.writeShowString(QStringLiteral("Account:") + HtmlBase::escape(account->displayAccount()));
        html.fontEnd();
        html.pEnd();
        for (const IOSBaseItemPtr &contactItem : account->selectedItems()) {
            const auto contact = item_cast<IOSWeChatContactItem>(contactItem);
            if (!contact)
                continue;
            html.tableBeginWithAttribute(tableAttribute);
            const QString colour = HtmlBase::rowColour(*contact, HtmlBase::RowPalette::Person);
            // The placeholder stands until an avatar has really been saved. A contact without an
            // image, a name that could not be reserved and a failed save all leave it in place, so
            // the table does not point to an avatar file that was not written.
            QString picture = userPicture;
            const QImage avatar = contact->headImg();
            if (!avatar.isNull()) {
                const QString target
                    = avatars.reserve(avatarName(contact->displayName()), ExportPath::Naming::CounterPrefix);
                if (!target.isEmpty() && avatar.save(target, "PNG"))
                    picture = QFileInfo(target).fileName();
                else if (!target.isEmpty())
                    avatars.release(target);
            }
            html.trBeginWithAttribute(QStringLiteral("align=\"center\""));
            // The myimg class links this cell to the style rule passed to writePageTop, which
            // limits a picture to 100% of the cell; without it a large avatar would be shown at
            // its own size.
            html.thBeginWithAttribute(
                QStringLiteral("bgcolor=\"#D9EAF7\" width=\"130\" height=\"100\" class=\"myimg\" %1")
                    .arg(kCellStyle));
            html.imgWithAttribute(
                QStringLiteral("src=\"") + HtmlBase::mediaReference(picture) + QStringLiteral("\""));
            html.thEnd();
            html.thBeginWithAttribute(
                QStringLiteral("bgcolor=\"#D9EAF7\" width=\"460\" height=\"100\" %1").arg(kCellStyle));
            html.fontBeginWithAttribute(colour);
            html.writeShowString(HtmlBase::escape(contact->displayName()));
            html.fontEnd();
            html.thEnd();
            html.trEnd();
            cellRow(html, colour, QStringLiteral("WeChat ID:"), contact->wx_id());
            cellRow(html, colour, QStringLiteral("Tickle:"), contact->name());
            cellRow(html, colour, QStringLiteral("Alias:"), contact->aliasName());
            html.tableEnd();
            emptyParagraphs(html);
        }
        emptyParagraphs(html);
        // Asked after the account's last table is closed, so a cancel leaves no open tags from the
        // loop. The break still leads to htmlEnd and writeToFile, and the accounts done so far are
        // kept.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    html.htmlEnd();
    // A page that cannot be written outranks a cancel: the result is ExportNothing even if rows
    // were built and avatars were already saved.
    if (!html.writeToFile())
        return IOSDataOperation::ExportNothing;
    return cancelled ? IOSDataOperation::ExportPart : IOSDataOperation::ExportAll;
}
