#pragma once

#include <QImage>
#include <QtGlobal>

class QKImageBrowser;

// What the image browser asks of its opener. imageBrowserImageForIndex is
// called off the GUI thread.
class QKImageBrowserDataSource
{
public:
    virtual ~QKImageBrowserDataSource() = default;
    virtual quint64 numberOfImagesInBrowser(QKImageBrowser *browser) = 0;
    virtual QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) = 0;
};

class QKImageBrowserDelegate
{
public:
    virtual ~QKImageBrowserDelegate() = default;
    virtual void closeButtonClick() = 0;
    virtual void exportImageAction() = 0;
};
