#include "ContactFormat.h"

#include "ExportPath.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace ContactFormat {

const QString kOtherLabel = QStringLiteral("_$!<Other>!$_");

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// No flush to disk per file: an export writes tens of thousands of small files.
bool writeAtomically(const QString &target, const QByteArray &bytes, QString *error)
{
    if (target.isEmpty()) {
        *error = QStringLiteral("no free name");
        return false;
    }
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.contact-XXXXXX.tmp"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush()) {
        *error = temp.errorString();
        return false;
    }
    temp.close();
    if (QFileInfo::exists(target) || !QFile::rename(temp.fileName(), target)) {
        *error = QStringLiteral("cannot move into place");
        return false;
    }
    temp.setAutoRemove(false);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

QString contactsTitle()
{
    return ExportPath::safeFileName(NSLocalizedString(QStringLiteral("Contacts")), QStringLiteral("Contacts"));
}

QString joinParts(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QLatin1Char(' '));
}

QString fullName(const IOSContactItem &c)
{
    return joinParts({c.prefix(), c.first(), c.last(), c.suffix(), c.middle()});
}

bool isCompanyCard(const IOSContactItem &c)
{
    return fullName(c).isEmpty() && !c.organization().trimmed().isEmpty();
}

QString cardName(const IOSContactItem &c)
{
    return isCompanyCard(c) ? c.organization() : fullName(c);
}

bool isUnlabelled(const QString &label)
{
    return label.isEmpty() || label == QLatin1String("default") || label.contains(QLatin1String("label_defalut"));
}

std::shared_ptr<IOSContactItem> asContact(const IOSBaseItemPtr &item)
{
    return item_cast<IOSContactItem>(item);
}

bool reportProgress(const IOSDataOperation::ProgressHandler &progressHandler)
{
    return progressHandler && progressHandler(1, 0);
}

} // namespace ContactFormat
