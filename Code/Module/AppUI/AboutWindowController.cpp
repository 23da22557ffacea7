/*
 * Builds and runs the modal About box from the bundle's info values, the localized texts and the
 * build channel's brand names. showAboutFeldmonWindow keeps the controller on its stack and
 * publishes it through one static pointer for as long as the box runs. loadWindow makes the empty
 * views, windowDidLoad fills them, and layoutContent then places them from top to bottom, because
 * the heights of the lower lines depend on their texts.
 */
#include "AboutWindowController.h"

#include "FullSizeWindow.h"
#include "private/DialogFrame.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/ObjCFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <cmath>

namespace {

// The width is fixed; the height is whatever layoutContent adds up.
constexpr int kWidth = 440;

// The pointer lives inside the function, so it is made on first use. As a QPointer it also turns
// null by itself if the controller is destroyed.
QPointer<AboutWindowController> &openController()
{
    static QPointer<AboutWindowController> controller;
    return controller;
}

// The same level goes to red, green and blue: 85/255 gives the grey 85, 85, 85, and 0.4 gives 102,
// 102, 102.
QColor greyOf(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// Some file systems keep no creation time. birthTime is then invalid and the time of the last
// change stands in for it.
QDateTime executableDate()
{
    const QFileInfo info(QCoreApplication::applicationFilePath());
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

} // namespace

AboutWindowController::AboutWindowController(QObject *parent)
    : WindowController(parent)
{ }

AboutWindowController::~AboutWindowController() = default;

// Not null just while showAboutFeldmonWindow is inside runModal, so a caller must not keep the
// pointer after the box has closed.
AboutWindowController *AboutWindowController::current()
{
    return openController();
}

void AboutWindowController::showAboutFeldmonWindow()
{
    // The modal run has its own event loop, so this method can be entered again while the box is
    // up. The second call must not make another controller, as it would overwrite the pointer to
    // the first.
    if (AboutWindowController *open = openController()) {
        open->window()->raise();
        open->window()->activateWindow();
        return;
    }
    AboutWindowController controller;
    // Set before the run, since the calls that need to find the open box arrive during it.
    openController() = &controller;
    QDialog *window = controller.window();
    // The size is read from the window itself, which layoutContent has fixed to fit the texts.
    DialogFrame::centerOnScreen(window, window->width(), window->height());
    controller.runModal();
    // The controller is a local that dies at the end of this method, so the pointer is cleared as
    // soon as the run returns.
    openController() = nullptr;
}

// Channel 4 has a fixed name. Channel 5 drops the brand and whatever stands before it: with the
// brand "Acme", "Acme Phone Tool" becomes "Phone Tool". Other channels show the bundle name as it
// is.
QString AboutWindowController::productNameFor(quint64 brandKind, const QString &bundleName)
{
    if (brandKind == 4)
        return QStringLiteral("iOS Data Recovery");
    if (brandKind == 5) {
        const QString brand = NSLocalizedString(QStringLiteral("BrandName"));
        // indexOf finds an empty string at position 0, so an empty brand is turned into "not
        // found" by hand; both cases then return the bundle name untouched.
        const qsizetype at = brand.isEmpty() ? -1 : bundleName.indexOf(brand);
        return at < 0 ? bundleName : bundleName.mid(at + brand.size()).trimmed();
    }
    return bundleName;
}

// Channels other than 4 and 5 share the last name. The numbers must keep the same meaning here as
// in productNameFor, since the two results are shown one above the other.
QString AboutWindowController::brandNameFor(quint64 brandKind)
{
    if (brandKind == 4)
        return QStringLiteral("Sablewyn");
    if (brandKind == 5)
        return NSLocalizedString(QStringLiteral("BrandName"));
    return QStringLiteral("Brennavost");
}

// Makes the views without texts or positions. They are children of the content view, which deletes
// them, and the members are QPointers that merely watch them.
QDialog *AboutWindowController::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("AboutWindowController"));
    // awakeFromNib: no minimize button.
    window->setMiniBtnHidded(true);
    auto *content = DialogFrame::addContentView(window);
    m_content = content;
    m_lblTitle = LabelFactory::make(content, "lblTitle",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(14, 0))
            .color(Qt::black));
    m_iconView = new QKImageView(content);
    m_iconView->setObjectName(QStringLiteral("iconView"));
    m_bandName = LabelFactory::make(content, "bandName",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(14, 2))
            .color(greyOf(85.0 / 255.0)));
    m_productName = LabelFactory::make(content, "productName",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(26, 2))
            .color(greyOf(85.0 / 255.0)));
    m_lblVersion = LabelFactory::make(content, "lblVersion",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(12, 0))
            .color(greyOf(0.4)));
    m_lblDate = LabelFactory::make(content, "lblDate",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(12, 0))
            .color(greyOf(0.4)));
    m_webURL = new KUILinkTextField(content);
    m_webURL->setObjectName(QStringLiteral("webURL"));
    m_lblcopyright = LabelFactory::make(content, "lblcopyright",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(12, 0))
            .color(greyOf(0.4)));
    m_lblInfo = LabelFactory::make(content, "lblInfo",
        LabelStyle()
            .alignment(Qt::AlignHCenter | Qt::AlignTop)
            .font(GlobalFunction::getFontWithSize(12, 0))
            .color(greyOf(0.4)));
    // Wrapping lets layoutContent ask how tall the text is at the inner width; without it a long
    // translation would run out of the box on one line.
    m_lblInfo->setWordWrap(true);
    return window;
}

// Fills the views made by loadWindow. The layout comes last because it measures the web line and
// the information text.
void AboutWindowController::windowDidLoad()
{
    const quint64 brand = GlobalFunction::brandName();
    // Must be set before layoutContent reads it. With 42 the title stands at 11 and the logo at
    // 56; with the default 28 they stand at 4 and 42.
    if (brand == 0)
        m_titleHeight = 42;
    if (auto *view = qobject_cast<KUIView *>(m_content.data()))
        view->setBackGroundColor(Qt::white);
    m_iconView->setImageNamed(QStringLiteral("logo_About"));

    m_productName->setText(productNameFor(brand, GlobalFunction::bundelName()));
    m_bandName->setText(brandNameFor(brand));
    m_lblVersion->setText(formatObjC(NSLocalizedString(QStringLiteral("Version: %@")),
        {MainBundle::stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))}));
    m_lblDate->setText(formatObjC(
        NSLocalizedString(QStringLiteral("Date: %@")), {GlobalFunction::displayYMDDate(executableDate())}));

    AttributedString web(formatObjC(NSLocalizedString(QStringLiteral("Website: %@")),
        {MainBundle::stringForInfoDictionaryKey(QStringLiteral("HomeString"))}));
    // The font and colour cover the full range, so the "Website:" part looks the same as the
    // address after it.
    web.setFont(GlobalFunction::getFontWithSize(12, 2), web.fullRange());
    web.setForegroundColor(ColorManager::themeColor(), web.fullRange());
    // The block captures nothing, so it does not depend on this controller's lifetime. The address
    // is asked for at the click and comes from URLManager, whereas the text shown comes from the
    // bundle's HomeString.
    m_webURL->setActionBlock([] { Workspace::openURL(QUrl(URLManager::homeURL())); });
    m_webURL->drawActionAttributedTextField(web);

    m_lblcopyright->setText(NSLocalizedString(URLManager::copyright()));
    // Two values of the mark select the first information text; another value, or none, gets the
    // general one.
    const QString mark = MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark"));
    const bool sablewyn = mark == QLatin1String("Sablewyn") || mark == QLatin1String("SablewynNet");
    m_lblInfo->setText(
        NSLocalizedString(sablewyn ? QStringLiteral("AboutInfoSablewyn") : QStringLiteral("AboutInfo")));
    m_lblTitle->setText(NSLocalizedString(QStringLiteral("About")));
    layoutContent();
}

// Stacks the views by a running y, each step being a view's height plus the gap below it. The
// inner width is 440 - 2 * 30 = 380. Run it again after changing a text, as nothing here follows
// the texts by itself.
void AboutWindowController::layoutContent()
{
    QDialog *window = this->window();
    const int side = 30;
    const int inner = kWidth - 2 * side;
    int y = 0;
    m_lblTitle->setGeometry(80, (m_titleHeight - 20) / 2, kWidth - 160, 20);
    y = m_titleHeight + 14;
    m_iconView->setGeometry((kWidth - 96) / 2, y, 96, 96);
    y += 96 + 10;
    m_bandName->setGeometry(side, y, inner, 20);
    y += 22;
    m_productName->setGeometry(side, y, inner, 36);
    y += 44;
    for (QLabel *label : {m_lblVersion.data(), m_lblDate.data()}) {
        label->setGeometry(side, y, inner, 18);
        y += 20;
    }
    // The line is as wide as its text and centred, so every point of it is text.
    m_webURL->setGeometry(side, y - 4, inner, m_webURL->heightForWidth(inner));
    const QList<KUILinkTextField::LinkRecord> runs = m_webURL->linkRecords();
    // Right plus left edge is the run's width with its left offset counted on both sides. A run
    // from 2 to 202 gives 204, so the field becomes 206 wide and starts at (440 - 206) / 2 = 117.
    // With no run the full inner width stays.
    const int textWidth
        = runs.isEmpty() ? inner : int(std::ceil(runs.first().rect.right() + runs.first().rect.left()));
    const int webWidth = qMin(inner, textWidth + 2);
    m_webURL->setGeometry((kWidth - webWidth) / 2, y - 4, webWidth, m_webURL->heightForWidth(webWidth));
    y += m_webURL->height();
    m_lblcopyright->setGeometry(side, y, inner, 18);
    y += 24;
    const int infoHeight = m_lblInfo->heightForWidth(inner);
    m_lblInfo->setGeometry(side, y, inner, infoHeight);
    y += infoHeight + 24;
    // y now includes the bottom margin of 24, so it is the height of the whole window.
    window->setFixedSize(kWidth, y);
    m_content->setGeometry(0, 0, kWidth, y);
}
