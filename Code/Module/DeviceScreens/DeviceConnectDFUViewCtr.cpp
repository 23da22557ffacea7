/*
 * Shows three illustrated steps for leaving DFU mode and swaps them when another model group is
 * chosen. The segment index picks a row of a constant table, and setupDFUCategory puts that row's
 * texts and pictures into widgets that loadView has created empty. Each text is translated first,
 * then searched for translated button names, which are set in bold. A click on the repair link is
 * passed to the delegate.
 */
#include "DeviceConnectDFUViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

namespace {

// One model group: the untranslated step texts, which go through loc when shown, and the number of
// the first step's picture.
struct DfuSteps
{
    const char *texts[3];
    // The pictures of a group are numbered in sequence and named by that number: a first image of
    // 7 gives "7", "8" and "9" for the three steps.
    int firstImage;
};

// The row order must match the segment labels set in viewDidLoad, since the segment index is used
// directly as the row index. The texts are handed to loc exactly as written, trailing spaces
// included, so an edit here also changes what is looked up.
const DfuSteps kSteps[3] = {
    {{"1. Quick-press the Volume Up and Volume Down buttons, then press and hold the Side button.",
         "2. Release the Side button when the Apple logo appears.",
         "3. Your device will boot normally and exit DFU mode."},
        7},
    {{"1. Keep holding both Volume Down and Side buttons at the same time for 10 seconds. ",
         "2. Press and hold the Side and Volume Down buttons simultaneously for 10 seconds.",
         "3. Your device will boot normally and exit DFU mode."},
        4},
    {{"1. Keep holding both Top (or Side) and Home buttons at the same time for 10 seconds. ",
         "2. Release both Top (or Side) and Home buttons until you see the Apple logo screen.",
         "3. Your device will boot normally and exit DFU mode."},
        1},
};

// Marks each character that lies in some range, then writes a tag wherever the mark changes.
// Overlapping ranges therefore merge: in "Hold Home buttons" the words "Home button" and "Home
// buttons" give (5, 11) and (5, 12), which become one bold run over characters 5 to 16 and not two
// nested ones.
QString emphasisedHtml(const QString &text)
{
    QList<bool> heavy(text.size(), false);
    for (const QPair<int, int> &range : DeviceConnectDFUViewCtr::emphasisedRanges(text)) {
        for (int i = range.first; i < range.first + range.second; ++i)
            heavy[i] = true;
    }
    QString html;
    bool open = false;
    for (int i = 0; i < text.size(); ++i) {
        if (heavy[i] != open) {
            html += heavy[i] ? QStringLiteral("<b>") : QStringLiteral("</b>");
            open = heavy[i];
        }
        // Escaping the text character by character keeps a "<" or "&" in a translation visible as
        // text, while the tags added here stay markup.
        html += QString(text.at(i)).toHtmlEscaped();
    }
    // A bold run that reaches the last character meets no further change, so it is closed here.
    if (open)
        html += QStringLiteral("</b>");
    return html;
}

} // namespace

DeviceConnectDFUViewCtr::DeviceConnectDFUViewCtr(QObject *parent)
    : ViewController(parent)
{ }

// The ranges follow the word list, not their place in the text, and may overlap. The first English
// step for iPhone 8 and above gives (78, 4) for "Side", then (33, 11) for "Volume Down" and (19,
// 9) for "Volume Up". A word that does not occur adds nothing.
QList<QPair<int, int>> DeviceConnectDFUViewCtr::emphasisedRanges(const QString &text)
{
    QList<QPair<int, int>> ranges;
    for (const char *word :
        {"Side", "Volume Down", "Volume Up", "Top (or Side)", "Home button", "Home buttons"}) {
        const QString localized = loc(word);
        // An empty search string would be found at position 0, so an empty translation is treated
        // as absent.
        const int at = localized.isEmpty() ? -1 : int(text.indexOf(localized));
        if (at >= 0)
            ranges.append({at, int(localized.size())});
    }
    return ranges;
}

QKImageView *DeviceConnectDFUViewCtr::tepImageView(int step) const
{
    // Null for a step outside 0 to 2, and also before the view is loaded or after its widgets are
    // gone.
    return step >= 0 && step < 3 ? m_tepImageViews[step].data() : nullptr;
}

QLabel *DeviceConnectDFUViewCtr::lblTep(int step) const
{
    return step >= 0 && step < 3 ? m_lblTeps[step].data() : nullptr;
}

KUILinkTextField *DeviceConnectDFUViewCtr::systemRepairTip() const
{
    return m_systemRepairTip;
}

void DeviceConnectDFUViewCtr::setupDFUCategory(qint64 index)
{
    // Makes sure the labels and pictures exist before they are used, as this can be called before
    // the screen is shown.
    view();
    for (int step = 0; step < 3; ++step) {
        if (index < 0 || index > 2) {
            m_lblTeps[step]->clear();
            m_tepImageViews[step]->setImageNamed(QString());
            continue;
        }
        const DfuSteps &steps = kSteps[index];
        m_lblTeps[step]->setText(emphasisedHtml(loc(steps.texts[step])));
        m_tepImageViews[step]->setImageNamed(QString::number(steps.firstImage + step));
    }
}

void DeviceConnectDFUViewCtr::segmentedViewSelectedSegment(QKSegmentedView *, qint64 segment)
{
    setupDFUCategory(segment);
}

QWidget *DeviceConnectDFUViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceConnectDFUViewCtr"));
    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_segmentView = new QKSegmentedView(root);
    m_segmentView->setObjectName(QStringLiteral("segmentView"));
    m_segmentView->resize(10, 30);

    auto *steps = new QHBoxLayout;
    steps->setSpacing(30);
    steps->addStretch(1);
    for (int step = 0; step < 3; ++step) {
        auto *box = new QVBoxLayout;
        // Object names count from 1 while the accessors count from 0: step 0 is "tep1ImageView".
        const QByteArray imageName = "tep" + QByteArray::number(step + 1) + "ImageView";
        const QByteArray textName = "lblTep" + QByteArray::number(step + 1);
        m_tepImageViews[step] = image(root, imageName.constData(), QString(), 160, 150);
        m_lblTeps[step] = LabelFactory::make(root, textName.constData(),
            LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(12, 0)).color(textColor()));
        // The texts are always escaped HTML. With automatic detection, a step without a bold word
        // could be taken for plain text and show its escapes.
        m_lblTeps[step]->setTextFormat(Qt::RichText);
        m_lblTeps[step]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lblTeps[step]->setFixedSize(200, 66);
        box->addWidget(m_tepImageViews[step], 0, Qt::AlignHCenter);
        box->addWidget(m_lblTeps[step], 0, Qt::AlignHCenter);
        steps->addLayout(box);
    }
    steps->addStretch(1);

    m_systemRepairTip = linkField(root, "systemRepairTip");
    m_systemRepairTip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_systemRepairTip->setFixedWidth(700);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(30, 16, 30, 16);
    column->addStretch(1);
    column->addWidget(m_lblTitle);
    column->addSpacing(14);
    column->addWidget(m_segmentView, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addLayout(steps);
    column->addSpacing(12);
    column->addWidget(m_systemRepairTip, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return root;
}

void DeviceConnectDFUViewCtr::viewDidLoad()
{
    m_segmentView->setLabel(NSLocalizedString(QStringLiteral("iPhone 8 and above")), 0);
    m_segmentView->setLabel(NSLocalizedString(QStringLiteral("iPhone 7/7 Plus")), 1);
    m_segmentView->setLabel(NSLocalizedString(QStringLiteral("Other Devices")), 2);
    m_segmentView->setDelegate(this);
    // Fixes the size the control has once its labels are in, so the labels must be set first.
    m_segmentView->setFixedSize(m_segmentView->size());
    // Fills the first group directly, without relying on the control to report its initial
    // segment.
    setupDFUCategory(0);

    // The title is written once, so the device must be set before the view loads; without one the
    // model name is empty.
    m_lblTitle->setText(formatObjC(NSLocalizedString(QStringLiteral(
                                       "%@ is in DFU Mode. Please follow the Steps below to Exit DFU Mode")),
        {m_device ? m_device->deviceModel() : QString()}));
    const QString text = NSLocalizedString(
        QStringLiteral("If your device cannot exit DFU mode, you can go to Fix iOS System to fix."));
    drawThemeLink(m_systemRepairTip, text, NSLocalizedString(QStringLiteral("Fix iOS System")), [this] {
        // The delegate is looked up at the click; if it is gone by then, the click does nothing.
        if (DeviceConnectDFUViewCtrDelegate *delegate = m_delegate.get())
            delegate->deviceConnectDFUViewCtrGoToSystemRepair();
    });
}
