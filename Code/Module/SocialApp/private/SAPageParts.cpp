/*
 * Builds and fills the small interface parts that the chat-app pages put together: formatted
 * texts, images, buttons, links and two ready-made views. The two make functions create a widget
 * tree and return a plain struct of pointers into it, and the matching show functions later write
 * progress or an outcome through that struct. The functions keep no state of their own, so what a
 * page shows lives in its widgets. Buttons and links come back without text, and the page fills
 * them with the setter that belongs to each. Rich-text titles are escaped here, so callers pass
 * raw device names.
 */
#include "SAPageParts.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A link field that Return, Enter and Space activate too, so every link of
// the pages can be reached from the keyboard.
class KeyboardLinkField : public KUILinkTextField
{
public:
    using KUILinkTextField::KUILinkTextField;

protected:
    // Runs the link's action block if it has one, and otherwise opens the URL of the first link
    // record. Other keys go to the base class, so Tab and the like keep working.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) {
            KUILinkTextField::keyPressEvent(event);
            return;
        }
        event->accept();
        // The block is copied into a local, so it may redraw this very link, and thereby replace
        // the stored block, while it runs.
        if (const std::function<void()> block = actionBlock()) {
            block();
            return;
        }
        const QList<LinkRecord> records = linkRecords();
        if (!records.isEmpty())
            Workspace::openURL(records.first().url.toUrl());
    }
};

} // namespace

namespace SAPageParts {

QString locFormat(const char *key, const QStringList &arguments)
{
    return formatObjC(::loc(key), arguments);
}

void sendEvent(const QString &action, const QString &label)
{
    UsageEvent::sendOptionalLabel(UsageCategory::AppSituation, action, label);
}

QString spaceText(double bytes, bool roundUp)
{
    // Counts whole steps before formatting. 240,560,000 bytes are 2405.6 steps, which gives 240.5
    // MB rounded down and 240.6 MB rounded up. A negative amount is shown as zero.
    constexpr double step = 100000; // the last digit shown: 0.1 MB
    const double steps = roundUp ? std::ceil(qMax(0.0, bytes) / step) : std::floor(qMax(0.0, bytes) / step);
    return QLocale::system().formattedDataSize(qint64(steps * step), 1, QLocale::DataSizeSIFormat);
}

QString deviceText(const IOSDevicePtr &device)
{
    // The empty text for a missing device also means that highlightedTitle colours nothing.
    if (!device)
        return QString();
    const QString name = device->deviceName();
    return name.isEmpty() ? device->deviceModel()
                          : QStringLiteral("%1 (%2)").arg(name, device->deviceModel());
}

// The format is escaped as well as the arguments. Its "%@" marks hold no HTML characters, so they
// survive and can be filled afterwards.
QString highlightedTitle(const QString &format, const QStringList &arguments, const QString &deviceText)
{
    QStringList escaped;
    for (const QString &argument : arguments) {
        QString text = argument.toHtmlEscaped();
        // Compares the raw argument, because a device name with an ampersand would no longer match
        // once escaped. The span is added after the escaping, or its own tags would be printed as
        // text.
        if (argument == deviceText && !deviceText.isEmpty())
            text = QStringLiteral("<span style=\"color:#1695F7\">%1</span>").arg(text);
        escaped << text;
    }
    return formatObjC(format.toHtmlEscaped(), escaped);
}

void setImage(QLabel *label, const QString &image, const QSize &size)
{
    label->setPixmap(ImageStore::pixmap(image, size, label->devicePixelRatioF()));
}

QLabel *imageLabel(QWidget *parent, const char *name, const QString &image, const QSize &size)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The size is fixed, so the layout doesn't move when setImage swaps the picture, as showResult
    // does.
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    setImage(l, image, size);
    return l;
}

// Sets the style only. The button has no title or size until setButtonTitle is called.
QKColorButton *button(QWidget *parent, const char *name, bool filled)
{
    auto *b = new QKColorButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    if (filled)
        GlobalFunction::setDefaultColorBtn(b);
    else
        GlobalFunction::setBorderColorBtn(b);
    return b;
}

void setButtonTitle(QKColorButton *button, const QString &title, int minWidth)
{
    button->setText(title);
    // The title is measured in the 14-point font and gets 40 pixels of padding. With a minimum of
    // 120, a title 100 pixels wide gives a button of 140, and one 60 pixels wide stays at 120.
    const int width = QFontMetrics(GlobalFunction::getFontWithSize(14, 0)).horizontalAdvance(title) + 40;
    button->setFixedSize(std::max(minWidth, width), 36);
}

KUILinkTextField *link(QWidget *parent, const char *name)
{
    auto *field = new KeyboardLinkField(parent);
    field->setObjectName(QString::fromLatin1(name));
    // Strong focus lets both Tab and a click reach the field. Without focus its key handler would
    // not be called.
    field->setFocusPolicy(Qt::StrongFocus);
    return field;
}

void setLink(KUILinkTextField *field, const QString &text, const QString &linkPart,
    std::function<void()> block, bool bold)
{
    // The default link look is switched off so that the theme colour and font passed below apply.
    // For a link over the whole text, linkPart is the same string as text.
    field->setUseDefaultLinkAttribute(false);
    field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(AttributedString(text),
        linkPart, ColorManager::themeColor(), ColorManager::themeColor(),
        GlobalFunction::getFontWithSize(12, bold ? 1 : 0), std::move(block));
}

// The whole text becomes the link and no block is passed, which is the case where
// KeyboardLinkField falls back to the URL of the link record.
void setLinkURL(KUILinkTextField *field, const QString &text, const QUrl &url)
{
    field->setUseDefaultLinkAttribute(false);
    field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(AttributedString(text),
        text, ColorManager::themeColor(), ColorManager::themeColor(), GlobalFunction::getFontWithSize(12, 0),
        url);
}

ProgressView makeProgressView(const char *name, bool withCancel)
{
    ProgressView v;
    // The root widget has no parent, so the caller must put it into a layout or stack, or delete
    // it. The other widgets are its children and are destroyed with it, after which the pointers
    // in the struct dangle.
    v.view = new QWidget;
    v.view->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(v.view);
    layout->setContentsMargins(60, 30, 60, 20);
    layout->setSpacing(12);
    v.animationImageView
        = imageLabel(v.view, "animationImageView", QStringLiteral("sa_working"), QSize(96, 96));
    v.titleLabel
        = LabelFactory::make(v.view, "titleLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    // Titles may come from highlightedTitle, whose span needs rich text. A plain title set here
    // must therefore be escaped too.
    v.titleLabel->setTextFormat(Qt::RichText);
    v.titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    v.tipsLabel
        = LabelFactory::make(v.view, "tipsLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    v.tipsLabel->setStyleSheet(QStringLiteral("color: #5c6370;"));
    v.progressBar = new VXProgress(v.view);
    v.progressBar->setObjectName(QStringLiteral("progressBar"));
    v.progressBar->setFixedHeight(8);
    v.progressBar->setBackgroundColor(ColorManager::progressBackgroundColor());
    v.progressBar->setProgressColor(ColorManager::themeColor());
    v.progressBar->setCornerRadius(4);
    // The bar runs from 0 to 1 to match the fraction showProgress passes.
    v.progressBar->setMaxValue(1.0);
    v.progressValueLabel = LabelFactory::make(v.view, "progressValueLabel", LabelStyle().wordWrap(true));
    // A fixed width keeps the bar the same length while the text grows from "0.0%" to "100.0%".
    v.progressValueLabel->setFixedWidth(56);
    v.progressValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *bar = new QHBoxLayout;
    bar->addWidget(v.progressBar, 1);
    bar->addWidget(v.progressValueLabel);
    v.noticeImageView = imageLabel(v.view, "noticeImageView", QStringLiteral("exclamation"), QSize(16, 16));
    v.noticeLabel = LabelFactory::make(v.view, "noticeLabel", LabelStyle().wordWrap(true));
    // Undoes the wrapping set by the style above. The label stays on one line, and the stretches
    // on both sides centre it together with its icon.
    v.noticeLabel->setWordWrap(false);
    v.noticeLabel->setStyleSheet(QStringLiteral("color: #f5a623;"));
    auto *notice = new QHBoxLayout;
    notice->addStretch(1);
    notice->addWidget(v.noticeImageView);
    notice->addWidget(v.noticeLabel);
    notice->addStretch(1);
    layout->addStretch(1);
    layout->addWidget(v.animationImageView, 0, Qt::AlignHCenter);
    layout->addWidget(v.titleLabel);
    layout->addWidget(v.tipsLabel);
    layout->addSpacing(8);
    layout->addLayout(bar);
    layout->addLayout(notice);
    if (withCancel) {
        v.cancelButton = button(v.view, "cancelRestoreButton", true);
        layout->addSpacing(6);
        layout->addWidget(v.cancelButton, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    showProgress(v, 0);
    return v;
}

// The fraction isn't clamped here, so callers keep it within 0 and 1. For example, 0.256 is shown
// as "25.6%".
void showProgress(const ProgressView &view, double fraction)
{
    view.progressBar->setProgressValue(fraction);
    view.progressValueLabel->setText(QString::asprintf("%.1f%%", 100.0 * fraction));
}

ResultView makeResultView(const char *name)
{
    ResultView v;
    // As in makeProgressView, the root has no parent and the caller takes it over.
    v.view = new QWidget;
    v.view->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(v.view);
    layout->setContentsMargins(60, 30, 60, 20);
    layout->setSpacing(14);
    v.imageView = imageLabel(v.view, "resultImageView", QStringLiteral("recovey_ok"), QSize(96, 96));
    v.titleLabel = LabelFactory::make(
        v.view, "resultTitleLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    v.titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    // The icon and the notice text sit in a row widget of their own, so showResult can hide both
    // with one call and the layout closes the gap.
    v.noticeRow = new QWidget(v.view);
    v.noticeRow->setObjectName(QStringLiteral("resultNoticeRow"));
    auto *notice = new QHBoxLayout(v.noticeRow);
    notice->setContentsMargins(0, 0, 0, 0);
    v.noticeImageView
        = imageLabel(v.noticeRow, "resultNoticeImageView", QStringLiteral("exclamation"), QSize(16, 16));
    v.noticeLabel = LabelFactory::make(v.noticeRow, "resultNoticeLabel", LabelStyle().wordWrap(true));
    v.noticeLabel->setStyleSheet(QStringLiteral("color: #5c6370;"));
    // A wrapping label is content with a narrow column. The minimum width keeps a long notice from
    // folding into many short lines.
    v.noticeLabel->setMinimumWidth(520);
    notice->addStretch(1);
    notice->addWidget(v.noticeImageView, 0, Qt::AlignTop);
    notice->addWidget(v.noticeLabel, 1);
    notice->addStretch(1);
    v.button = button(v.view, "resultButton", true);
    v.link = link(v.view, "resultLink");
    v.link->setAlignment(Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(v.imageView, 0, Qt::AlignHCenter);
    layout->addWidget(v.titleLabel);
    layout->addWidget(v.noticeRow);
    layout->addSpacing(10);
    layout->addWidget(v.button, 0, Qt::AlignHCenter);
    layout->addWidget(v.link);
    layout->addStretch(1);
    return v;
}

// Fills the title, picture and notice. The button and the link are left alone, so the page sets
// their text and action itself.
void showResult(const ResultView &view, bool success, const QString &title, const QString &notice)
{
    view.titleLabel->setText(title);
    setImage(view.imageView, success ? QStringLiteral("recovey_ok") : QStringLiteral("recovey_failed"),
        QSize(96, 96));
    // An empty notice hides the whole row, icon included.
    view.noticeRow->setVisible(!notice.isEmpty());
    view.noticeLabel->setText(notice);
}

} // namespace SAPageParts
