/*
 * Builds the picture browser's widgets and drives the loading of one picture after another. A load
 * starts in showCurrentIndexOfImage, which enters the loading state and asks the data source on
 * the pool; the result comes back to the GUI thread in finishLoad, which stores the picture and
 * leaves the loading state. Previous and next only change the index and start a new load, while
 * export and close are handed to the delegate. The pool task and the destructor share a counter of
 * running loads, so the browser stays alive until the task has stopped using it.
 */
#include "QKImageBrowser.h"

#include "ImageBrowserView.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWaitCondition>

// Loads still running on the pool; the browser's destructor waits for them,
// since the data source hands each load the browser itself.
struct QKImageBrowser::LoadState
{
    // Guards running. Each pool task holds its own shared_ptr to this struct, so the mutex still
    // exists while the task unlocks it, even if the destructor has gone on by then.
    QMutex lock;
    QWaitCondition idle;
    int running = 0;
};

namespace {

constexpr int RoundButtonSide = 48;
constexpr int CloseButtonSide = 36;
constexpr int SpinnerSide = 52;
constexpr int FailSignSide = 64;

const char *const kSpinName = "RotationAnimation";

// The radius is half the side, which makes the button a circle: side 48 gives radius 24 and a 24
// pixel icon. Without a focus policy a click leaves the focus where it was, so the arrow keys keep
// reaching the root view's event filter.
QPushButton *roundButton(QWidget *parent, const QString &name, const QString &image, int side)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(side, side);
    button->setIcon(ImageStore::icon(image));
    button->setIconSize(QSize(side / 2, side / 2));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(255,255,255,22); border: none; border-radius: %1px; }"
                       "QPushButton:hover { background: rgba(255,255,255,48); }"
                       "QPushButton:pressed { background: rgba(255,255,255,72); }"
                       "QPushButton:disabled { background: rgba(255,255,255,10); }")
            .arg(side / 2));
    return button;
}

} // namespace

QKImageBrowser::QKImageBrowser(QObject *parent)
    : ViewController(parent)
    , m_loadState(std::make_shared<LoadState>())
{ }

QKImageBrowser::~QKImageBrowser()
{
    VXLog::shared()->writeData(QStringLiteral("QKImageBrowser dealloc"));
    QMutexLocker lock(&m_loadState->lock);
    // The wait releases the lock while it sleeps, which lets the pool task take it to lower the
    // count. The loop checks the count again after each wake-up.
    while (m_loadState->running > 0)
        m_loadState->idle.wait(&m_loadState->lock);
}

QString QKImageBrowser::imagePath() const
{
    // The path can be written on a pool thread while the GUI thread reads it, so the copy is taken
    // under the lock.
    QMutexLocker lock(&m_pathLock);
    return m_imagePath;
}

void QKImageBrowser::setImagePath(const QString &path)
{
    QMutexLocker lock(&m_pathLock);
    m_imagePath = path;
}

QWidget *QKImageBrowser::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QKImageBrowser"));
    root->setFocusPolicy(Qt::StrongFocus);
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(24, 26, 29));
    root->setPalette(palette);
    root->setMinimumSize(480, 360);
    // Left and Right are handled in eventFilter, which acts on key presses of this root widget
    // only.
    root->installEventFilter(this);

    m_closeBtn
        = roundButton(root, QStringLiteral("closeBtn"), QStringLiteral("browser_close"), CloseButtonSide);
    m_previousBtn = roundButton(
        root, QStringLiteral("previousBtn"), QStringLiteral("browser_previous"), RoundButtonSide);
    m_nextBtn = roundButton(root, QStringLiteral("nextBtn"), QStringLiteral("browser_next"), RoundButtonSide);
    auto *exportButton = new QKColorButton(root);
    exportButton->setObjectName(QStringLiteral("exportBtn"));
    // The one Tab stop besides the picture: Left, Right and Escape work on
    // the picture, Space or Return on Export.
    exportButton->setText(NSLocalizedString(QStringLiteral("Export")));
    GlobalFunction::setDefaultColorBtn(exportButton);
    exportButton->setUnEnabledFillColor(QColor(70, 74, 80));
    exportButton->setUnEnabledTitleColor(QColor(150, 154, 160));
    // The width follows the translated label, so the text must be set first: a hint of 90 gives
    // 118, a hint of 60 gives the minimum of 104. The bottom row's spacer reads this width later.
    exportButton->setFixedSize(std::max(104, exportButton->sizeHint().width() + 28), 34);
    m_exportBtn = exportButton;

    m_browserView = new ImageBrowserView(root);
    m_indexText = LabelFactory::make(root, QStringLiteral("indexText"),
        LabelStyle()
            .alignment(Qt::AlignCenter)
            .font(GlobalFunction::getFontWithSize(14, 0))
            .color(QColor(236, 238, 240)));
    m_indexText->setMinimumWidth(80);

    // The state of the load, centred over the picture.
    m_loadingView = new QKImageView(m_browserView);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    m_loadingView->setImageNamed(QStringLiteral("loading52"));
    m_loadingView->setFixedSize(SpinnerSide, SpinnerSide);
    m_loadFailView = new QKImageView(m_browserView);
    m_loadFailView->setObjectName(QStringLiteral("loadFailView"));
    m_loadFailView->setImageNamed(QStringLiteral("browser_load_fail"));
    m_loadFailView->setFixedSize(FailSignSide, FailSignSide);
    m_loadingText = LabelFactory::make(m_browserView, QStringLiteral("loadingText"),
        LabelStyle()
            .alignment(Qt::AlignCenter)
            .font(GlobalFunction::getFontWithSize(13, 0))
            .color(QColor(190, 194, 200)));
    // Hidden widgets take no room in a layout, so whichever of the spinner and the failure sign is
    // visible sits centred above the text.
    auto *overlay = new QVBoxLayout(m_browserView);
    overlay->addStretch(1);
    overlay->addWidget(m_loadingView, 0, Qt::AlignHCenter);
    overlay->addWidget(m_loadFailView, 0, Qt::AlignHCenter);
    overlay->addSpacing(8);
    overlay->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    overlay->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 16, 0);
    top->addStretch(1);
    top->addWidget(m_closeBtn);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(16, 4, 16, 4);
    middle->setSpacing(16);
    middle->addWidget(m_previousBtn, 0, Qt::AlignVCenter);
    middle->addWidget(m_browserView, 1);
    middle->addWidget(m_nextBtn, 0, Qt::AlignVCenter);

    // The index text sits in the middle; a spacer as wide as the export
    // button balances the button on the right.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addSpacing(m_exportBtn->width());
    bottom->addStretch(1);
    bottom->addWidget(m_indexText);
    bottom->addStretch(1);
    bottom->addWidget(m_exportBtn);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    connect(m_previousBtn, &QPushButton::clicked, this, &QKImageBrowser::preViewImage);
    connect(m_nextBtn, &QPushButton::clicked, this, &QKImageBrowser::nextImage);
    connect(m_exportBtn, &QPushButton::clicked, this, &QKImageBrowser::exportImage);
    connect(m_closeBtn, &QPushButton::clicked, this, &QKImageBrowser::closePreview);
    return root;
}

void QKImageBrowser::viewDidLoad()
{
    QKImageBrowserDataSource *source = m_dataSource.get();
    // The count is taken here once and not refreshed, and the first load starts below, so the data
    // source and the current index must be set before the view is loaded.
    m_imageCount = source ? source->numberOfImagesInBrowser(this) : 0;
    m_loadingText->setText(NSLocalizedString(QStringLiteral("Loading…")));
    updateIndexText();
    m_loadFailView->setHidden(true);
    showCurrentIndexOfImage();
}

void QKImageBrowser::updateIndexText()
{
    // The index counts from zero: index 1 of 5 pictures reads "2/5".
    if (m_indexText)
        m_indexText->setText(QStringLiteral("%1/%2").arg(m_currentIndex + 1).arg(m_imageCount));
}

// Previous and next share one state, and eventFilter reads it from the previous button, so
// disabling them also stops the arrow keys.
void QKImageBrowser::setButtonsEnabled(bool previousNext, bool exportEnabled)
{
    if (m_previousBtn)
        m_previousBtn->setEnabled(previousNext);
    if (m_nextBtn)
        m_nextBtn->setEnabled(previousNext);
    if (m_exportBtn)
        m_exportBtn->setEnabled(exportEnabled);
}

void QKImageBrowser::loadingImageNeedAnination(bool need)
{
    // The flag and the cleared picture are set even before the view exists; only the widget work
    // below needs the view.
    m_loading = need;
    if (need)
        m_image = QImage();
    if (!isViewLoaded())
        return;
    // The running animation is found by its name and removed first, so entering the loading state
    // twice does not leave two of them turning the same view.
    if (auto *spin = m_loadingView->findChild<QVariantAnimation *>(QLatin1String(kSpinName))) {
        spin->stop();
        delete spin;
    }
    m_loadingView->setRotationZ(0);
    if (need) {
        m_browserView->setLayerContentImage(QImage());
        m_loadFailView->setHidden(true);
        m_loadingText->setText(NSLocalizedString(QStringLiteral("Loading…")));
        m_loadingText->setHidden(false);
        m_loadingView->setHidden(false);
        // One turn each half second, clockwise, until the load ends.
        QVariantAnimation *spin = GlobalFunction::rotationAnimation(true);
        spin->setObjectName(QLatin1String(kSpinName));
        spin->setDuration(500);
        // As a child of the spinner view the animation can be found by the next call, and it is
        // destroyed along with the view.
        spin->setParent(m_loadingView);
        QKImageView *view = m_loadingView;
        connect(spin, &QVariantAnimation::valueChanged, view,
            [view](const QVariant &value) { view->setRotationZ(value.toDouble()); });
        spin->start();
        setButtonsEnabled(false, false);
        return;
    }
    m_loadingView->setHidden(true);
    m_loadFailView->setHidden(true);
    m_loadingText->setHidden(true);
    // The outcome is read from m_image, so the caller stores the picture before leaving the
    // loading state. After a failure there is nothing to export, but previous and next stay usable
    // so the user can move on.
    if (m_image.isNull()) {
        m_loadFailView->setHidden(false);
        m_loadingText->setText(NSLocalizedString(QStringLiteral("Failed to load!")));
        m_loadingText->setHidden(false);
        setButtonsEnabled(true, false);
    } else {
        setButtonsEnabled(true, true);
    }
}

void QKImageBrowser::updateViewImage()
{
    if (m_browserView)
        m_browserView->setLayerContentImage(m_image);
}

void QKImageBrowser::showCurrentIndexOfImage()
{
    loadingImageNeedAnination(true);
    // Each load gets its own number, and finishLoad drops a result whose number is no longer the
    // latest: if load 4 starts before load 3 reports, the picture of load 3 is ignored.
    const quint64 number = ++m_loadNumber;
    QKImageBrowserDataSource *source = m_dataSource.get();
    // With no data source, an empty list or an index past the end, the load ends as a failure
    // through finishLoad, like one that returned no picture.
    if (!source || m_currentIndex >= m_imageCount) {
        Dispatch::toMain(this, [this, number] { finishLoad(number, QImage()); });
        return;
    }
    std::shared_ptr<LoadState> state = m_loadState;
    {
        QMutexLocker lock(&state->lock);
        // Counted before the task is queued, so the destructor cannot see zero while a task is
        // still waiting for a pool thread.
        ++state->running;
    }
    // Copied on the GUI thread, since m_currentIndex may change while the task runs.
    const quint64 index = m_currentIndex;
    Dispatch::async([this, state, source, index, number] {
        const QImage image = source->imageBrowserImageForIndex(this, index);
        // The result is handed over before the count drops: once it reaches zero the destructor
        // may finish, and the task must not touch the browser after that.
        Dispatch::toMain(this, [this, number, image] { finishLoad(number, image); });
        QMutexLocker lock(&state->lock);
        --state->running;
        state->idle.wakeAll();
    });
}

void QKImageBrowser::finishLoad(quint64 number, const QImage &image)
{
    if (number != m_loadNumber)
        return;
    // The order matters: the view and the loading state both read m_image, and the signal goes out
    // last so that receivers find the browser already settled.
    m_image = image;
    updateViewImage();
    loadingImageNeedAnination(false);
    Q_EMIT imageLoadFinished(m_currentIndex, !image.isNull());
}

void QKImageBrowser::preViewImage()
{
    if (m_loading || m_imageCount == 0)
        return;
    // With 5 pictures, index 3 goes to 2 and index 0 wraps to 4; an index beyond the count, such
    // as 7, also lands on 4. Zero is tested first because the unsigned index cannot go below it.
    m_currentIndex
        = m_currentIndex == 0 || m_currentIndex > m_imageCount ? m_imageCount - 1 : m_currentIndex - 1;
    updateIndexText();
    showCurrentIndexOfImage();
}

void QKImageBrowser::nextImage()
{
    if (m_loading || m_imageCount == 0)
        return;
    // With 5 pictures, index 2 goes to 3 and index 4 wraps to 0.
    m_currentIndex = m_currentIndex + 1 >= m_imageCount ? 0 : m_currentIndex + 1;
    updateIndexText();
    showCurrentIndexOfImage();
}

void QKImageBrowser::exportImage()
{
    if (QKImageBrowserDelegate *delegate = m_delegate.get())
        delegate->exportImageAction();
}

// The browser does not close its window itself; without a delegate the click has no effect.
void QKImageBrowser::closePreview()
{
    if (QKImageBrowserDelegate *delegate = m_delegate.get())
        delegate->closeButtonClick();
}

bool QKImageBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isViewLoaded() && watched == view()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            if (m_previousBtn && m_previousBtn->isEnabled())
                key == Qt::Key_Left ? preViewImage() : nextImage();
            // The arrow keys are consumed even while the buttons are disabled, so a press during a
            // load is dropped instead of being handled elsewhere. Other keys go on to the base
            // class.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}
