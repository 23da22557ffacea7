#pragma once

#include "../PreViewWindowController.h"
#include "../QKImageBrowser.h"

#include "DataManager/DataDisplaySource.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QImage>
#include <QMutex>

#include <memory>

class QDialog;

// The items a browser shows, copied on the GUI thread when it opens, so the
// browser's picture queries (on a worker) never read a list the GUI thread
// reloads.
class ImageBrowserItems
{
public:
    void set(const IOSItemList &items, DataDisplaySource dataSource)
    {
        QMutexLocker locker(&m_mutex);
        m_items = items;
        m_dataSource = dataSource;
    }
    IOSBaseItemPtr at(quint64 index) const
    {
        QMutexLocker locker(&m_mutex);
        return index < quint64(m_items.size()) ? m_items.at(qsizetype(index)) : IOSBaseItemPtr();
    }
    quint64 count() const
    {
        QMutexLocker locker(&m_mutex);
        return quint64(m_items.size());
    }
    DataDisplaySource dataSource() const
    {
        QMutexLocker locker(&m_mutex);
        return m_dataSource;
    }

private:
    mutable QMutex m_mutex;
    IOSItemList m_items;
    DataDisplaySource m_dataSource = DataDisplaySourceNone;
};

// The image browser a result view opened last, with its window and the items
// it shows; the next opening replaces them. The view is the browser's data
// source and delegate and answers them through this session.
class ImageBrowserSession
{
public:
    ImageBrowserSession() = default;
    ~ImageBrowserSession();
    ImageBrowserSession(const ImageBrowserSession &) = delete;
    ImageBrowserSession &operator=(const ImageBrowserSession &) = delete;

    // Opens the browser on index of items through the common opening steps,
    // with owner as its data source and delegate; returns when its window
    // closes.
    template <typename Owner>
    void open(Owner *owner, const IOSItemList &items, DataDisplaySource dataSource, quint64 index)
    {
        m_items.set(items, dataSource);
        QKImageBrowser::openBrowser(owner, index, m_window, m_browser);
    }
    // Closes the window (ending its modal run); the browser stays.
    void close();

    // The picture of index for browser (any thread): the item's file, its
    // in-memory thumbnail or, from a device scan, the device copy (see
    // PreviewPlayFunction), else its thumbnail file. Tells browser the file
    // it came from.
    QImage pictureAt(QKImageBrowser *browser, quint64 index) const;
    // The same for an item, without telling a browser; path gets the file.
    static QImage pictureOf(const IOSBaseItemPtr &item, DataDisplaySource dataSource, QString *path);

    // Exports the picture shown: its file when the browser has one, else the
    // item's in-memory picture.
    void exportShown();

    QKImageBrowser *browser() const { return m_browser.get(); }
    PreViewWindowController *window() const { return m_window.get(); }
    // The window of the browser, once one opened.
    QDialog *dialog() const;
    const ImageBrowserItems &items() const { return m_items; }

private:
    // Declared before the browser: its destructor waits for a load reading them.
    ImageBrowserItems m_items;
    std::unique_ptr<PreViewWindowController> m_window;
    std::unique_ptr<QKImageBrowser> m_browser;
};
