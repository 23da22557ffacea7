/*
 * Holds what a picture browser needs to know: who supplies its pictures, who hears from it, which
 * index is shown and which file that picture came from. GridBrowserSession sets the first three
 * before running the window, then reads index and path back when exporting.
 */
#pragma once

#include "QKImageBrowserDataSource.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QString>

// The modal picture browser. Placeholder until the browser is built.
class QKImageBrowser : public ViewController
{
    Q_OBJECT
public:
    explicit QKImageBrowser(QObject *parent = nullptr);

    template<typename T>
    void setDataSource(T *source) { m_dataSource.set(source); }
    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    quint64 currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(quint64 index) { m_currentIndex = index; }
    // Changing the index leaves this path as it was, so the two have to be updated together.
    QString imagePath() const { return m_imagePath; }
    void setImagePath(const QString &path) { m_imagePath = path; }

private:
    WeakDelegate<QKImageBrowserDataSource> m_dataSource;
    WeakDelegate<QKImageBrowserDelegate> m_delegate;
    quint64 m_currentIndex = 0;
    QString m_imagePath;
};
