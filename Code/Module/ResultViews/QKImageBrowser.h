#pragma once

#include "ImageBrowserView.h"
#include "PreViewWindowController.h"
#include "QKImageBrowserDataSource.h"

#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QImage>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

// The modal picture browser: one picture of its data source's list at a
// time, with its position ("2/5"), previous and next (both wrap around, also
// on the Left and Right keys), export and close. The picture for an index is
// asked of the data source on the global pool, one load at a time; the
// browser shows a spinner while it loads and a failure sign when none came.
// Export and close go to the delegate.
//
// An opener is data source and delegate of the browser it opens and keeps
// the browser and its window (openBrowser) until it opens the next one or is
// destroyed. The browser's destructor waits for a running load, so an opener
// destroys its browser before the data its data source reads (declare the
// browser after that data, or reset it first); a data source must not wait
// on the GUI thread while it answers.
class QKImageBrowser : public ViewController
{
    Q_OBJECT
public:
    explicit QKImageBrowser(QObject *parent = nullptr);
    ~QKImageBrowser() override;

    template <typename T> void setDataSource(T *source) { m_dataSource.set(source); }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDataSource(QObject *object, QKImageBrowserDataSource *source)
    {
        m_dataSource.set(object, source);
    }
    void setDelegate(QObject *object, QKImageBrowserDelegate *delegate) { m_delegate.set(object, delegate); }

    quint64 currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(quint64 index) { m_currentIndex = index; }
    quint64 imageCount() const { return m_imageCount; }
    // The picture shown; null while loading and after a failure.
    QImage image() const { return m_image; }
    // The file of the picture shown, as the data source reported it while
    // answering for it (empty for a picture only in memory). Any thread.
    QString imagePath() const;
    void setImagePath(const QString &path);

    // The opening steps every opener takes: a new window over the main
    // window, a new browser with opener as data source and delegate showing
    // index, then the modal run; returns when the window closes. The new
    // pair replaces the opener's earlier one.
    template <typename T>
    static void openBrowser(T *opener, quint64 index, std::unique_ptr<PreViewWindowController> &window,
        std::unique_ptr<QKImageBrowser> &browser)
    {
        browser.reset();
        window = std::make_unique<PreViewWindowController>();
        window->setFrameOfMainWindow();
        browser = std::make_unique<QKImageBrowser>();
        browser->setDataSource(opener);
        browser->setDelegate(opener);
        browser->setCurrentIndex(index);
        browser->loadingImageNeedAnination(true);
        window->setContentView(browser->view());
        window->runModal();
    }

    void showCurrentIndexOfImage();
    // YES enters the loading state, NO leaves it (into the shown or failed state).
    void loadingImageNeedAnination(bool need);
    void updateViewImage();
    bool isLoading() const { return m_loading; }

    // Actions of the buttons.
    void preViewImage();
    void nextImage();
    void exportImage();
    void closePreview();

    // Outlets (valid once the view has loaded).
    ImageBrowserView *browserView() const { return m_browserView; }
    QLabel *indexText() const { return m_indexText; }
    QKImageView *loadingView() const { return m_loadingView; }
    QLabel *loadingText() const { return m_loadingText; }
    QKImageView *loadFailView() const { return m_loadFailView; }
    QPushButton *previousBtn() const { return m_previousBtn; }
    QPushButton *nextBtn() const { return m_nextBtn; }
    QPushButton *exportBtn() const { return m_exportBtn; }
    QPushButton *closeBtn() const { return m_closeBtn; }

Q_SIGNALS:
    // A load ended: the picture of index is shown (loaded) or failed.
    void imageLoadFinished(quint64 index, bool loaded);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct LoadState;
    void updateIndexText();
    void setButtonsEnabled(bool previousNext, bool exportEnabled);
    void finishLoad(quint64 number, const QImage &image);

    WeakDelegate<QKImageBrowserDataSource> m_dataSource;
    WeakDelegate<QKImageBrowserDelegate> m_delegate;
    quint64 m_currentIndex = 0;
    quint64 m_imageCount = 0;
    QImage m_image;
    mutable QMutex m_pathLock;
    QString m_imagePath; // guarded by m_pathLock
    bool m_loading = false;
    quint64 m_loadNumber = 0;
    std::shared_ptr<LoadState> m_loadState;

    QPointer<ImageBrowserView> m_browserView;
    QPointer<QLabel> m_indexText;
    QPointer<QKImageView> m_loadingView;
    QPointer<QLabel> m_loadingText;
    QPointer<QKImageView> m_loadFailView;
    QPointer<QPushButton> m_previousBtn;
    QPointer<QPushButton> m_nextBtn;
    QPointer<QPushButton> m_exportBtn;
    QPointer<QPushButton> m_closeBtn;
};
