// Column titles that differ from the table settings, and the icons of rows.

#include "RightListViewController.h"

#include "QKLibrary/VXTableColumn.h"
#include "Foundation/Localizable.h"

namespace {

void setColumnTitle(VXTableColumn *column, const QString &title)
{
    column->setTitle(title);
    column->setHeaderToolTip(title);
}

} // namespace

// Second level wins over the model's type and needs no model. Types without a case here keep the
// titles the columns already have.
void RightListViewController::setupTableViewColumnsTitle()
{
    if (m_isSecondLevel) {
        setupTableViewAttachmentColumnsTitle();
        return;
    }
    if (!m_model)
        return;
    if (m_model->iosDataTypeIsCallHistory())
        setupTableViewCallHistoryColumnsTitle();
    else if (m_model->type() == IOSDataTypeVoiceMail || m_model->type() == IOSDataTypeVoiceMemo)
        setupTableViewVoiceColumnsTitle();
}

// Without a group the type is GroupItemTypeNone, which has no titles of its own, so the headers
// become blank.
void RightListViewController::setupTableViewAttachmentColumnsTitle()
{
    setupFolderColumnsTitle(m_tableView, m_groupItem ? m_groupItem->type() : GroupItemTypeNone);
}

// Each title list runs parallel to the identifiers: for a video group "extension" is at position 1
// and gets "video_Type". A new identifier therefore needs a title at the same position in every
// list. A group type without a case blanks all headers, and a column with another identifier gets
// a blank one in any group.
void RightListViewController::setupFolderColumnsTitle(VXTableView *table, quint64 groupType)
{
    static const QStringList identifiers {
        QStringLiteral("name"), QStringLiteral("extension"), QStringLiteral("strSize")};
    QStringList titles;
    switch (groupType) {
    case GroupItemTypeVideo:
        titles = {QStringLiteral("video_Name"), QStringLiteral("video_Type"), QStringLiteral("video_Size")};
        break;
    case GroupItemTypeAudio:
        titles = {QStringLiteral("audio_Name"), QStringLiteral("audio_Type"), QStringLiteral("audio_Size")};
        break;
    case GroupItemTypeDocument:
    case GroupItemTypeArchive:
    case GroupItemTypeOther:
        titles = {QStringLiteral("document_Name"), QStringLiteral("document_Type"),
            QStringLiteral("document_Size")};
        break;
    default:
        break;
    }
    // A null table is accepted and left alone.
    if (!table)
        return;
    for (VXTableColumn *column : table->tableColumns()) {
        const QString title = titles.isEmpty()
            ? QString()
            : getColumnTitleWithIdentifier(column->identifier(), identifiers, titles);
        setColumnTitle(column, title);
    }
}

void RightListViewController::setupTableViewCallHistoryColumnsTitle()
{
    // Parallel to the titles below, so both lists must be changed together: "strDate" is at
    // position 2 and gets "call_Date Time". A column not named here loses its title.
    static const QStringList identifiers {QStringLiteral("name"), QStringLiteral("phone"),
        QStringLiteral("strDate"), QStringLiteral("strType"), QStringLiteral("location"),
        QStringLiteral("strDuration")};
    static const QStringList titles {QStringLiteral("call_Name"), QStringLiteral("call_Phone"),
        QStringLiteral("call_Date Time"), QStringLiteral("call_Type"), QStringLiteral("call_Attribution"),
        QStringLiteral("call_Duration")};
    for (VXTableColumn *column : m_tableView->tableColumns())
        setColumnTitle(column, getColumnTitleWithIdentifier(column->identifier(), identifiers, titles));
}

// Goes by the title a column shows, not by its identifier, so the columns must already have their
// titles from the settings. A column showing the translation of "Sender" gets that of
// "voice_Sender"; one that matches no word keeps its title.
void RightListViewController::setupTableViewVoiceColumnsTitle()
{
    static const QStringList words {QStringLiteral("Name"), QStringLiteral("Sender"), QStringLiteral("Date"),
        QStringLiteral("Duration"), QStringLiteral("Size")};
    static const QStringList titles {QStringLiteral("voice_Name"), QStringLiteral("voice_Sender"),
        QStringLiteral("voice_Date"), QStringLiteral("voice_Duration"), QStringLiteral("voice_Size")};
    for (VXTableColumn *column : m_tableView->tableColumns()) {
        QString title = column->title();
        for (qsizetype i = 0; i < words.size(); ++i) {
            // Both sides are translated text, so the match works in whatever language the titles
            // were set.
            if (title == NSLocalizedString(words.at(i))) {
                title = NSLocalizedString(titles.at(i));
                // Stops at the first match, so the new title is not compared with the remaining
                // words.
                break;
            }
        }
        setColumnTitle(column, title);
    }
}

// Returns the translated title at the identifier's position. An unknown identifier, or one beyond
// the end of a shorter title list, gives an empty string, which the callers set as a blank header.
QString RightListViewController::getColumnTitleWithIdentifier(
    const QString &identifier, const QStringList &identifierArray, const QStringList &titleArray)
{
    const qsizetype at = identifierArray.indexOf(identifier);
    if (at < 0 || at >= titleArray.size())
        return QString();
    return NSLocalizedString(titleArray.at(at));
}

// Has to accept the same kinds that attachmentTypeFileImage has an icon for. fillTextCell sets
// that icon and returns at once, so a kind added only here would get an empty image name and no
// fallback.
bool RightListViewController::attachmentTypeIsFile(quint64 kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
        return true;
    default:
        return false;
    }
}

QString RightListViewController::attachmentTypeFileImage(quint64 kind)
{
    switch (kind) {
    case 1:
    case 7:
        return QStringLiteral("files_photo");
    case 2:
        return QStringLiteral("files_video");
    case 3:
        return QStringLiteral("files_audio");
    case 4:
    case 8:
        return QStringLiteral("files_file");
    default:
        return QString();
    }
}

// An empty name means no icon for this type; fillTextCell then goes on to the model's general
// icon.
QString RightListViewController::appFileTypeImage(IOSDataType type)
{
    switch (type) {
    case IOSDataTypeAppPhoto:
        return QStringLiteral("files_photo");
    case IOSDataTypeAppAudio:
        return QStringLiteral("files_audio");
    case IOSDataTypeAppVideo:
        return QStringLiteral("files_video");
    case IOSDataTypeAppDocument:
        return QStringLiteral("files_file");
    default:
        return QString();
    }
}

// The argument plays no part: the model answers for its own type, and without a model there is no
// image.
bool RightListViewController::cellHasImage(IOSDataType) const
{
    return m_model && m_model->iosDataTypeNeedCellImage();
}

// The icon for rows without a picture of their own. For contacts it stands in when the record
// holds no image; types not listed share the default.
QString RightListViewController::getListIconImage() const
{
    switch (m_model ? m_model->type() : 0) {
    case IOSDataTypeFaceTime:
        return QStringLiteral("FaceTime");
    case IOSDataTypeCallHistory:
        return QStringLiteral("Phone");
    case IOSDataTypeViberCallHistory:
        return QStringLiteral("viber");
    case IOSDataTypeBook:
        return QStringLiteral("Books");
    case IOSDataTypeVoiceMail:
    case IOSDataTypeVoiceMemo:
        return QStringLiteral("files_audio");
    case IOSDataTypeContact:
    case IOSDataTypeWeChatContact:
        return QStringLiteral("message_user");
    default:
        return QStringLiteral("message_Dphoto");
    }
}
