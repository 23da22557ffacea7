/*
 * Answers an image browser's picture queries from the session's own copy of the items, and closes
 * or exports what the browser shows. pictureAt() leaves the picture's file path in the browser,
 * and exportShown() later chooses its way of exporting by that path.
 */
#include "ImageBrowserSession.h"

#include "PreviewPlayFunction.h"

#include "AppShared/KPMCommonFunction.h"

ImageBrowserSession::~ImageBrowserSession()
{
    // Ends the window first, then destroys the browser while m_items still exists.
    close();
    m_browser.reset();
}

void ImageBrowserSession::close()
{
    if (m_window && m_window->isWindowLoaded())
        m_window->close();
}

QDialog *ImageBrowserSession::dialog() const
{
    return m_window && m_window->isWindowLoaded() ? m_window->window() : nullptr;
}

QImage ImageBrowserSession::pictureOf(const IOSBaseItemPtr &item, DataDisplaySource dataSource, QString *path)
{
    QString shown;
    QImage image;
    if (item) {
        image = PreviewPlayFunction::getAttachmentImageWithItem(
            item, dataSource, [&shown](const QString &p) { shown = p; });
        if (image.isNull()) {
            // A video has no picture of its own: its thumbnail file stands in.
            shown = KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("thumbPath")).toString();
            image = PreviewPlayFunction::readImageFile(shown);
        }
    }
    // A failed read gives an empty path, so a file that yielded no picture is never reported as
    // its source.
    if (path)
        *path = image.isNull() ? QString() : shown;
    return image;
}

QImage ImageBrowserSession::pictureAt(QKImageBrowser *browser, quint64 index) const
{
    QString path;
    // An index past the end gives a null item, hence a null image and an empty path, which also
    // clears the browser's former path.
    const QImage image = pictureOf(m_items.at(index), m_items.dataSource(), &path);
    if (browser)
        browser->setImagePath(path);
    return image;
}

void ImageBrowserSession::exportShown()
{
    if (!m_browser)
        return;
    const IOSBaseItemPtr item = m_items.at(m_browser->currentIndex());
    if (!item)
        return;
    const QString path = m_browser->imagePath();
    if (!path.isEmpty())
        PreviewPlayFunction::exportImageActionWithItem(item, m_items.dataSource(), path);
    else
        PreviewPlayFunction::exportImageFromNSImageInstance(item);
}
