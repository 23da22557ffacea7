#pragma once

#include "IOSBaseItem.h"
#include "QKImageBrowser.h"

#include <QDialog>
#include <QMutex>
#include <QPointer>

class QWidget;

// The window the grids run the image browser in: application-modal, with
// the frame of the window the grid sits in. exec() returns when it closes,
// however it is closed.
class GridBrowserWindow : public QDialog
{
    Q_OBJECT
public:
    explicit GridBrowserWindow(QWidget *anchor);
    // Puts the browser's view in and runs the window modally.
    int runWithBrowser(QKImageBrowser *browser);
};

// The items a browser shows, copied on the GUI thread when it opens, so the
// browser's picture queries (on a worker) never read a list the GUI thread
// reloads.
class GridBrowserItems
{
public:
    void set(const IOSItemList &items, quint64 dataSource)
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
    quint64 dataSource() const
    {
        QMutexLocker locker(&m_mutex);
        return m_dataSource;
    }

private:
    mutable QMutex m_mutex;
    IOSItemList m_items;
    quint64 m_dataSource = 0;
};

// The image browser a grid opened last, with its window and the items it
// shows; the next opening replaces them.
class GridBrowserSession
{
public:
    GridBrowserSession() = default;
    ~GridBrowserSession()
    {
        if (m_window)
            m_window->deleteLater();
    }
    GridBrowserSession(const GridBrowserSession &) = delete;
    GridBrowserSession &operator=(const GridBrowserSession &) = delete;

    // Opens the browser on index of items, with owner as its data source and
    // delegate, and runs its window modally over anchor's window.
    template<typename Owner>
    void open(Owner *owner, QWidget *anchor, const IOSItemList &items, quint64 dataSource, qint64 index)
    {
        m_items.set(items, dataSource);
        if (m_window)
            m_window->deleteLater();
        if (m_browser)
            m_browser->deleteLater();
        m_window = new GridBrowserWindow(anchor);
        m_browser = new QKImageBrowser(owner);
        m_browser->setDataSource(owner);
        m_browser->setDelegate(owner);
        m_browser->setCurrentIndex(quint64(index));
        m_window->runWithBrowser(m_browser);
    }
    void close()
    {
        if (m_window)
            m_window->close();
    }
    // Exports the picture shown: its file when the browser has one, else the
    // item's in-memory picture.
    void exportShown();
    QKImageBrowser *browser() const { return m_browser; }
    const GridBrowserItems &items() const { return m_items; }

private:
    GridBrowserItems m_items;
    QPointer<QKImageBrowser> m_browser;
    QPointer<GridBrowserWindow> m_window;
};

// A picture file read whole, turned by its orientation; null when unreadable.
QImage gridReadPicture(const QString &path);
