/*
 * Builds and lays out a progress window whose content and decisions come from three blocks
 * supplied by its owner. Loading creates the widgets, runs the load block once, hides buttons left
 * without a title and then places everything. Clicks and close requests later go to the other two
 * blocks. A mutex guards the stored blocks, but each is moved or copied out and called with the
 * mutex released. The layout grows with the title, so the title has to be set before it is
 * measured.
 */
#include "VXProgressWindowController.h"

#include "FullSizeWindow.h"
#include "SheetSupport.h"
#include "private/DialogFrame.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>

namespace {

using SheetSupport::CloseGuard;

constexpr int WindowWidth = 460;
// The height for a title of up to 40 pixels; layoutContent adds whatever a longer one needs.
constexpr int WindowHeight = 180;
constexpr int ImageSide = 48;
constexpr int Margin = 24;
constexpr int TitleLabelTop = 8; // below the title area
constexpr int TitleLabelHeight = 40;
} // namespace

VXProgressWindowController::VXProgressWindowController(QObject *parent)
    : WindowController(parent)
{ }

VXProgressWindowController::~VXProgressWindowController() = default;

// The outlet getters and beginSheet load the window, and loading runs this block, so set it before
// calling them.
void VXProgressWindowController::setWindowDidLoadBlock(LoadBlock block)
{
    QMutexLocker lock(&m_blockMutex);
    m_windowDidLoadBlock = std::move(block);
}

void VXProgressWindowController::setWindowWillCloseBlock(CloseBlock block)
{
    QMutexLocker lock(&m_blockMutex);
    m_windowWillCloseBlock = std::move(block);
}

void VXProgressWindowController::setButtonDidClickBlock(ClickBlock block)
{
    QMutexLocker lock(&m_blockMutex);
    m_buttonDidClickBlock = std::move(block);
}

// True while at least one block is stored. Loading uses up the load block, and an agreed close
// drops all three.
bool VXProgressWindowController::hasBlocks() const
{
    QMutexLocker lock(&m_blockMutex);
    return m_windowDidLoadBlock || m_windowWillCloseBlock || m_buttonDidClickBlock;
}

// Only creates the widgets and connects the buttons; windowDidLoad styles, fills and places them.
// The outlets are guarded pointers to children of the content view, so they turn null when the
// window is destroyed.
QDialog *VXProgressWindowController::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("VXProgressWindowController"));
    window->setMiniBtnHidded(true);
    window->setFixedSize(WindowWidth, WindowHeight);
    m_content = DialogFrame::addContentView(window);
    m_imageView = new QLabel(m_content);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setScaledContents(true);
    m_titleLabel = new QLabel(m_content);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    // Plain text shows markup in a title literally, and matches the plain text layout
    // getHeightByWidth measures with.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(13, 0));
    m_progressIndicator = new VXProgress(m_content);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressLabel = new QLabel(m_content);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressLabel->setTextFormat(Qt::PlainText);
    m_progressLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_rightButton = new QKColorButton(m_content);
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    // clickButtonAction reads this property to tell the click block which button was pressed.
    m_rightButton->setProperty("tag", RightButtonTag);
    m_leftButton = new QKColorButton(m_content);
    m_leftButton->setObjectName(QStringLiteral("leftButton"));
    m_leftButton->setProperty("tag", LeftButtonTag);
    for (QKColorButton *button : {m_rightButton.data(), m_leftButton.data()})
        connect(button, &QKColorButton::clicked, this, [this, button] { clickButtonAction(button); });
    return window;
}

void VXProgressWindowController::windowDidLoad()
{
    // Installed after the controller's own watcher, so it is asked first.
    window()->installEventFilter(new CloseGuard(this, [this] { return windowShouldClose(); }));
    if (m_isSheet)
        m_titleHeight = 0;
    m_content->setBackGroundColor(Qt::white);
    // Emptied and styled before the load block runs, so that what the block sets on the buttons
    // stays.
    for (QKColorButton *button : {m_rightButton.data(), m_leftButton.data()}) {
        button->setText(QString());
        GlobalFunction::setDefaultColorBtn(button);
    }
    // Taken out of the member, so it runs once, and called unlocked: the mutex is not recursive,
    // and a block that called one of the setters would deadlock.
    LoadBlock load;
    {
        QMutexLocker lock(&m_blockMutex);
        load = std::exchange(m_windowDidLoadBlock, nullptr);
    }
    if (load)
        load(this);
    for (QKColorButton *button : {m_rightButton.data(), m_leftButton.data()})
        button->setHidden(button->text().isEmpty());
    m_titleLabelTop = m_titleHeight + TitleLabelTop;
    // The first pass gives the title label its width, which the row count in the next call
    // measures against; that call then lays out again with the final title position.
    layoutContent();
    updateTitleLabelConstraint();
}

// Places everything from the title's height and m_titleLabelTop. Text starts at 24 + 48 + 16 = 88
// and is 460 - 88 - 24 = 348 wide. A title 60 high gives extra = 20, so the window becomes 200
// high and the buttons start at 200 - 24 - 30 = 146.
void VXProgressWindowController::layoutContent()
{
    const int top = m_titleHeight + TitleLabelTop;
    m_imageView->setGeometry(Margin, top, ImageSide, ImageSide);
    const int textLeft = Margin + ImageSide + 16;
    const int textWidth = WindowWidth - textLeft - Margin;
    // The title takes the lines it needs in the user's language: beyond two,
    // the bar, its label, the buttons and the window's bottom move down.
    const int extra = std::max(0, m_titleLabel->heightForWidth(textWidth) - TitleLabelHeight);
    const int titleHeight = TitleLabelHeight + extra;
    // The top lies lower than the image's only after updateTitleLabelConstraint has found a single
    // line.
    if (m_titleLabelTop > top) { // one line, centred on the image
        const int lineHeight = int(QFontMetricsF(m_titleLabel->font()).lineSpacing());
        m_titleLabel->setGeometry(textLeft, m_titleLabelTop, textWidth, lineHeight + 2);
    } else {
        m_titleLabel->setGeometry(textLeft, m_titleLabelTop, textWidth, titleHeight);
    }
    m_progressIndicator->setGeometry(textLeft, top + ImageSide + 8 + extra, textWidth, 8);
    m_progressLabel->setGeometry(textLeft, top + ImageSide + 20 + extra, textWidth, 18);
    const int windowHeight = WindowHeight + extra;
    const int buttonTop = windowHeight - Margin - 30;
    int right = WindowWidth - Margin;
    for (QKColorButton *button : {m_rightButton.data(), m_leftButton.data()}) {
        // Tests the explicit hidden flag, since isVisible() is false for every child until the
        // window shows. A skipped right button leaves its place at the margin to the left one.
        if (button->isHidden())
            continue;
        const int w = std::max(90, button->sizeHint().width() + 20);
        button->setGeometry(right - w, buttonTop, w, 30);
        right -= w + 12;
    }
    window()->setFixedSize(WindowWidth, windowHeight);
}

// The outlet pointers are null until the window has loaded, so each of these getters calls
// window() first.
QLabel *VXProgressWindowController::imageView()
{
    window();
    return m_imageView;
}

QLabel *VXProgressWindowController::titleLabel()
{
    window();
    return m_titleLabel;
}

QLabel *VXProgressWindowController::progressLabel()
{
    window();
    return m_progressLabel;
}

VXProgress *VXProgressWindowController::progressIndicator()
{
    window();
    return m_progressIndicator;
}

QKColorButton *VXProgressWindowController::rightButton()
{
    window();
    return m_rightButton;
}

QKColorButton *VXProgressWindowController::leftButton()
{
    window();
    return m_leftButton;
}

void VXProgressWindowController::beginSheet(
    QWidget *parentWindow, std::function<void(int code)> completionHandler)
{
    // Set before the window loads: a sheet has no title area.
    m_isSheet = true;
    // A sheet already on the parent is ended and taken away first.
    SheetSupport::endOtherSheets(parentWindow, window(), ReplacedSheetCode);
    // Passing window() above also loaded this window, with m_isSheet already set, and named it as
    // the dialog to keep. A replaced sheet ends with -1000, which sets it apart from a sheet ended
    // with another code.
    WindowController::beginSheet(parentWindow, std::move(completionHandler));
}

// The block is copied, not taken, because buttons may be clicked many times. Without a block or a
// sender the click does nothing.
void VXProgressWindowController::clickButtonAction(QKColorButton *sender)
{
    ClickBlock click;
    {
        QMutexLocker lock(&m_blockMutex);
        click = m_buttonDidClickBlock;
    }
    if (click && sender)
        click(this, sender->property("tag").toLongLong());
}

// No close block means the window may close. A refusal leaves all blocks in place for the next
// attempt; consent drops all three, so no later click or close reaches the owner through them.
bool VXProgressWindowController::windowShouldClose()
{
    CloseBlock block;
    {
        QMutexLocker lock(&m_blockMutex);
        block = m_windowWillCloseBlock;
    }
    if (!block)
        return true;
    if (!block(this))
        return false;
    QMutexLocker lock(&m_blockMutex);
    m_windowDidLoadBlock = nullptr;
    m_windowWillCloseBlock = nullptr;
    m_buttonDidClickBlock = nullptr;
    return true;
}

// Height of the title when wrapped to the given width; 0 for an empty one. The document margin is
// zeroed because Qt's default margin would be counted as text height.
double VXProgressWindowController::getHeightByWidth(const QString &title, const QFont &font, double width)
{
    if (title.isEmpty())
        return 0;
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setPlainText(title);
    doc.setTextWidth(width);
    return doc.size().height();
}

// Divides the wrapped height by the line spacing and cuts off the fraction: 32 over 16 gives 2. An
// empty title counts as 1 row.
qint64 VXProgressWindowController::rowForMessageTextField()
{
    const QFont font = GlobalFunction::getFontWithSize(13, 0);
    const double height = getHeightByWidth(titleLabel()->text(), font, titleLabel()->width());
    const double line = QFontMetricsF(font).lineSpacing();
    return std::max<qint64>(1, qint64(height / line));
}

// Call again after changing the title of a loaded window; it repeats the measuring and the whole
// layout.
void VXProgressWindowController::updateTitleLabelConstraint()
{
    // Starts from the base position each time, so repeated calls do not push the title further
    // down.
    m_titleLabelTop = m_titleHeight + TitleLabelTop;
    if (rowForMessageTextField() == 1) {
        // One line: centred on the image.
        const int lineHeight = int(QFontMetricsF(m_titleLabel->font()).lineSpacing());
        m_titleLabelTop += (ImageSide - lineHeight) / 2;
    }
    layoutContent();
}
