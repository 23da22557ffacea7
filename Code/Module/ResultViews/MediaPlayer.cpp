/*
 * Checks that the path names an existing file before handing it to the desktop, and logs a refused
 * open.
 */
#include "MediaPlayer.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"

#include <QFileInfo>

bool MediaPlayer::openMedia(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const bool opened = Workspace::openFile(path);
    if (!opened)
        VXLog::shared()->writeData(QStringLiteral("openMedia failed:%1").arg(path));
    return opened;
}
