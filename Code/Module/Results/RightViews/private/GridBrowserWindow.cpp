/*
 * Runs the image browser in a modal window, reads picture files and exports the picture on show.
 */
#include "GridBrowserWindow.h"

#include "PreviewPlayFunction.h"

#include <QFileInfo>
#include <QImageReader>
#include <QVBoxLayout>

GridBrowserWindow::GridBrowserWindow(QWidget *anchor)
{
    setObjectName(QStringLiteral("PreViewWindow"));
    setWindowModality(Qt::ApplicationModal);
    // Closing only hides the window; GridBrowserSession still points to it and deletes it later.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (anchor && anchor->window())
        setGeometry(anchor->window()->geometry());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

int GridBrowserWindow::runWithBrowser(QKImageBrowser *browser)
{
    // addWidget() reparents the view into this window. Without a browser or view the window still
    // runs, empty.
    if (browser && browser->view())
        layout()->addWidget(browser->view());
    return exec();
}

QImage gridReadPicture(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QImageReader reader(path);
    // Has to be set before read(), which then applies the stored orientation.
    reader.setAutoTransform(true);
    return reader.read();
}

void GridBrowserSession::exportShown()
{
    if (!m_browser)
        return;
    // An index past the end gives a null item, which ends the export.
    const IOSBaseItemPtr item = m_items.at(m_browser->currentIndex());
    if (!item)
        return;
    const QString path = m_browser->imagePath();
    if (!path.isEmpty())
        PreviewPlayFunction::exportImageActionWithItem(item, m_items.dataSource(), path);
    else
        PreviewPlayFunction::exportImageFromNSImageInstance(item);
}
