/*
 * Supplies the naming rules and the file write that the contact writers share. The name helpers
 * build on one another, from joinParts through fullName to cardName, so a change to the order of
 * the parts reaches the HTML page and the vCards alike. Nothing here keeps state between calls.
 */
#include "ContactFormat.h"

#include "ExportFile.h"
#include "ExportPath.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ContactFormat {

const QString kOtherLabel = QStringLiteral("_$!<Other>!$_");

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// No flush to disk per file: an export writes tens of thousands of small files.
bool writeNewFile(const QString &root, const QString &target, const QByteArray &bytes, QString *error)
{
    if (target.isEmpty()) {
        *error = QStringLiteral("no free name");
        return false;
    }
    const int fd = ExportFile::createNew(root, target, error);
    if (fd < 0)
        return false;
    QFile out;
    // Once open succeeds the QFile owns the descriptor and closes it; when it fails, the
    // descriptor must be closed here.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = out.errorString();
        return false;
    }
    // The flush belongs to the test because write may only fill QFile's buffer, so a full disk can
    // show up first at the flush.
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    if (!written)
        *error = QStringLiteral("%1 could not be written: %2").arg(target, out.errorString());
    out.close();
    if (!written)
        QFile::remove(target);
    return written;
}

QString contactsTitle()
{
    return ExportPath::safeFileName(
        NSLocalizedString(QStringLiteral("Contacts")), QStringLiteral("Contacts"));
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
    // "Dr", "Ann", "Lee", no suffix and "May" as middle name give "Dr Ann Lee May".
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
    return label.isEmpty() || label == QLatin1String("default")
        || label.contains(QLatin1String("label_defalut"));
}

std::shared_ptr<IOSContactItem> asContact(const IOSBaseItemPtr &item)
{
    return item_cast<IOSContactItem>(item);
}

bool reportProgress(const IOSDataOperation::ProgressHandler &progressHandler)
{
    // Without a handler the answer is false, so such an export cannot be cancelled.
    return progressHandler && progressHandler(1, 0);
}

} // namespace ContactFormat
