/*
 * Shows three illustrated steps for bringing a device into recovery or DFU mode, for one of three
 * model groups. The content depends on two values: m_currentViewType, changed by the segments, and
 * m_guideDFU, flipped by the link at the bottom. Both paths end in setCurrentViewType(), which
 * takes a row from guideRow() and fills labels and pictures, so a mode has to be stored before
 * that call. When the view is shown again it returns to the first segment but keeps the mode.
 */
#include "RecoveryGuideScrolCtrl.h"

#include "GuideDocumentView.h"
#include "RepairLinkField.h"
#include "RepairSystemBaseView.h"
#include "RepairSystemViewController.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString loc(const QString &key)
{
    return NSLocalizedString(key);
}

// The English text is also the key for its translation. The bold words are translated one by one
// and then searched for in the translated sentence, so a translation has to use the same wording
// in both.
struct GuideStep
{
    const char *text;
    QStringList bold;
};

struct GuideRow
{
    GuideStep steps[3];
    const char *pictures[3];
};

// These constants are lookup keys as well as texts: a change in the wording here needs the same
// change in the translations. Sentences used by more than one group are kept once.
const char *const Group2Step1 = "1. Connect your device to PC via USB cable. Quickly press and release the "
                                "Volume Up button and then the Volume Down "
                                "button. Long hold the Side button until the screen turns completely black.";
const char *const ConnectStep = "1. Connect your device to computer via USB cable.";
const char *const DfuReleaseSide = "3. Release the Side button but keep holding the Volume Down button for "
                                   "10 seconds. The screen should remain black "
                                   "if you've successfully entered DFU Mode.";
const char *const HoldSideVolumeDown
    = "2. Press and hold the Side and Volume Down buttons simultaneously for 10 seconds.";
const char *const ReleaseBoth
    = "3. Release both buttons after the screen displays the \"Connect to iTunes or Computer\" logo.";

// The steps of a model group (2, 1, 0) in the DFU or recovery guide.
GuideRow guideRow(quint64 group, bool dfu)
{
    const QStringList upDownSide {
        QStringLiteral("Volume Up"), QStringLiteral("Volume Down"), QStringLiteral("Side")};
    const QStringList sideDown {QStringLiteral("Side"), QStringLiteral("Volume Down")};
    const QStringList topHome {QStringLiteral("Top (or Side)"), QStringLiteral("Home buttons")};
    // For each group the DFU case is tested before the plain one. A group other than 2 or 1 falls
    // through to the last two rows. Group 2 passes the same three words to several steps even
    // where a step lacks one of them; a word that is not found is skipped.
    if (group == 2 && dfu)
        return {{{Group2Step1, upDownSide}, {HoldSideVolumeDown, upDownSide}, {DfuReleaseSide, upDownSide}},
            {"Into_DFU_8_a", "Into_DFU_8_b", "Into_DFU_8_c"}};
    if (group == 2)
        return {{{Group2Step1, upDownSide},
                    {"2. Continue holding the Side button, even after you see the Apple logo appear.",
                        {QStringLiteral("Side")}},
                    {"3. Release the Side button When the \"Connect to iTunes or Computer\" logo appears on "
                     "the screen.",
                        {}}},
            {"Into_Recovery_8_a", "Into_Recovery_8_b", "Into_Recovery_8_c"}};
    if (group == 1 && dfu)
        return {{{ConnectStep, {}}, {HoldSideVolumeDown, sideDown}, {DfuReleaseSide, sideDown}},
            {"25", "Into_DFU_7_b", "Into_DFU_7_c"}};
    if (group == 1)
        return {{{ConnectStep, {}},
                    {"2. Press and hold the Side and Volume Down button at the same time.", sideDown},
                    {ReleaseBoth, {}}},
            {"25", "Into_Recovery_7_b", "Into_Recovery_7_c"}};
    if (dfu)
        return {{{ConnectStep, {}},
                    {"2. Press and hold the Top (or Side) and Home buttons simultaneously for 10 seconds.",
                        topHome},
                    {"3. Release the Top (or Side) button but keep holding the Home button for 10 more "
                     "seconds. The screen should "
                     "remain black if you've successfully entered DFU Mode.",
                        topHome}},
            {"25", "Into_DFU_other_b", "Into_DFU_other_c"}};
    return {{{ConnectStep, {}},
                {"2. Press and hold the Top (or Side) and Home buttons at the same time.", topHome},
                {ReleaseBoth, {}}},
        {"25", "Into_Recovery_other_b", "Into_Recovery_other_c"}};
}

// Used for the step labels and for measuring their height. The two must agree, or the computed
// height would not fit the text drawn.
QFont stepFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

} // namespace

RecoveryGuideScrolCtrl::RecoveryGuideScrolCtrl(QObject *parent)
    : RepairSystemBaseController(parent)
{ }

QWidget *RecoveryGuideScrolCtrl::loadView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("RecoveryGuideScrolCtrl"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(30, 18, 30, 6);
    layout->setSpacing(8);
    guideMainLabel = new QLabel(view);
    guideMainLabel->setObjectName(QStringLiteral("guideMainLabel"));
    guideMainLabel->setTextFormat(Qt::PlainText);
    guideMainLabel->setWordWrap(true);
    guideMainLabel_2 = new QLabel(view);
    guideMainLabel_2->setObjectName(QStringLiteral("guideMainLabel_2"));
    guideMainLabel_2->setTextFormat(Qt::PlainText);
    guideMainLabel_2->setWordWrap(true);
    guideMainLabel_2->setStyleSheet(QStringLiteral("color: #5d6b7d;"));
    segmentView = new QKSegmentedView(view);
    segmentView->setObjectName(QStringLiteral("segmentView"));
    segmentView->setFixedHeight(30);
    scrollView = new QScrollArea(view);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    // The content keeps its own size, which is set below and in setCurrentViewType(); the scroll
    // area must not stretch it to the viewport.
    scrollView->setWidgetResizable(false);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollContentView = new GuideDocumentView;
    scrollContentView->setObjectName(QStringLiteral("scrollContentView"));
    // Pointers to the members, so the loop can create the widgets and store them in the right
    // fields.
    QLabel **images[3] = {&firstStepImageView, &secondStepImageView, &thirdStepImageView};
    QLabel **texts[3] = {&fristStepLabel, &secondStepLabel, &thirdStepLabel};
    for (int i = 0; i < 3; ++i) {
        // The columns start 10 pixels from the left and are 30 pixels apart; column 2, for
        // example, begins at 10 + 2 * (StepWidth + 30).
        const int x = 10 + i * (StepWidth + 30);
        *images[i] = new QLabel(scrollContentView);
        (*images[i])->setObjectName(QStringLiteral("stepImageView%1").arg(i + 1));
        (*images[i])->setAlignment(Qt::AlignCenter);
        (*images[i])->setGeometry(x, 0, StepWidth, StepPictureSize);
        *texts[i] = new QLabel(scrollContentView);
        (*texts[i])->setObjectName(QStringLiteral("stepLabel%1").arg(i + 1));
        (*texts[i])->setTextFormat(Qt::RichText);
        (*texts[i])->setWordWrap(true);
        (*texts[i])->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        (*texts[i])->setFont(stepFont());
    }
    // Three columns, two gaps of 30 and a margin of 10 on either side. The height is a starting
    // value that grows with the text.
    scrollContentView->resize(3 * StepWidth + 2 * 30 + 20, 264);
    scrollView->setWidget(scrollContentView);
    moreMethodLabel = new RepairLinkField(view);
    moreMethodLabel->setObjectName(QStringLiteral("moreMethodLabel"));
    moreMethodLabel->setFocusPolicy(Qt::StrongFocus);
    okBtn = new QKColorButton(view);
    okBtn->setObjectName(QStringLiteral("okBtn"));
    auto *top = new QHBoxLayout;
    top->addWidget(segmentView);
    top->addStretch(1);
    auto *foot = new QHBoxLayout;
    foot->addWidget(moreMethodLabel, 1);
    foot->addWidget(okBtn);
    layout->addWidget(guideMainLabel);
    layout->addWidget(guideMainLabel_2);
    layout->addLayout(top);
    layout->addWidget(scrollView, 1);
    layout->addLayout(foot);
    // The filter reports when the view is shown, which is how viewDidAppear() gets called.
    view->installEventFilter(this);
    return view;
}

void RecoveryGuideScrolCtrl::viewDidLoad()
{
    setGuideDFU(false);
    setmoreMethodLabelString();
    GlobalFunction::setDefaultColorBtn(okBtn);
    okBtn->setText(loc(QStringLiteral("OK")));
    okBtn->setMinimumSize(100, 34);
    // OK appears only when the guide was given a text about the device; without one the guide has
    // nothing to confirm.
    okBtn->setVisible(!m_deviceInfo.isEmpty());
    initViewText();
}

bool RecoveryGuideScrolCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // isViewLoaded() is tested first, so view() is not asked for before there is one. The event is
    // not swallowed but goes on to the base class.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Show)
        viewDidAppear();
    return RepairSystemBaseController::eventFilter(watched, event);
}

void RecoveryGuideScrolCtrl::viewDidAppear()
{
    initViewText();
}

void RecoveryGuideScrolCtrl::initViewText()
{
    segmentView->setLabel(loc(QStringLiteral("iPhone 8 and above")), 0);
    segmentView->setLabel(loc(QStringLiteral("iPhone 7/7 Plus")), 1);
    segmentView->setLabel(loc(QStringLiteral("Other Devices")), 2);
    segmentView->setDelegate(this);
    // Fixes the width the control has after its labels are set, so the layout no longer changes
    // it.
    segmentView->setFixedWidth(segmentView->width());
    guideMainLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    setCurrentViewType(m_currentViewType);
    setmoreMethodLabelString();
    setGuideDFU(m_guideDFU);
    // Type 2 and segment 0 stand for the same group and have to be set together. They come last,
    // so whatever type was drawn above, the guide opens on the first segment.
    setCurrentViewType(2);
    segmentView->setCurrentSegment(0);
}

void RecoveryGuideScrolCtrl::segmentedViewSelectedSegment(QKSegmentedView *, qint64 segment)
{
    // The segments run from newer to older models while the types count down: segment 0 is type 2,
    // segment 1 is type 1, and the rest is type 0.
    setCurrentViewType(segment == 0 ? 2 : segment == 1 ? 1 : 0);
}

void RecoveryGuideScrolCtrl::setGuideDFU(bool dfu)
{
    // Stored first, because the link text and the steps drawn at the end of this method are both
    // chosen from it.
    m_guideDFU = dfu;
    view();
    // A device text given from outside takes the place of the general "No device detected!" line.
    guideMainLabel->setText(m_deviceInfo.isEmpty()
            ? loc(QStringLiteral("No device detected! Please connect your device and unlock it."))
            : m_deviceInfo);
    if (dfu) {
        guideMainLabel_2->setText(
            loc(QStringLiteral("If your device is still unrecognized after unlocking or cannot be unlocked, "
                               "please follow the instructions below to "
                               "put it into DFU Mode so that the program can detect it.")));
    } else {
        guideMainLabel_2->setText(
            loc(QStringLiteral("If your device is still not recognized or fails to unlock after unlocking, "
                               "please follow the "
                               "tutorial below to enter recovery mode and do not disconnect your device."))
            + loc(QStringLiteral("If iPhone 14 Pro and later models are disconnected, put it into Recovery "
                                 "Mode again to get it detected.")));
    }
    setmoreMethodLabelString();
    setCurrentViewType(m_currentViewType);
}

void RecoveryGuideScrolCtrl::setmoreMethodLabelString()
{
    // Sentence and link offer the mode that is not on display: in the DFU guide the link reads
    // "enter Recovery Mode", and the other way round.
    const QString text = m_guideDFU
        ? loc(QStringLiteral(
            "If you are unable to put the device into DFU Mode, please click here to enter Recovery Mode."))
        : loc(QStringLiteral(
            "If you are unable to put the device into Recovery Mode, please click here to enter DFU Mode."));
    const QString link
        = m_guideDFU ? loc(QStringLiteral("enter Recovery Mode")) : loc(QStringLiteral("enter DFU Mode"));
    QFont font;
    font.setPixelSize(12);
    // The click goes to setGuideDFU(), which calls this method again, so the link is redrawn with
    // the opposite words each time.
    moreMethodLabel->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(text), link, ColorManager::themeColor(), ColorManager::themeColor(), font,
        [this] { setGuideDFU(!m_guideDFU); });
}

void RecoveryGuideScrolCtrl::setCurrentViewType(quint64 type)
{
    m_currentViewType = type;
    view();
    // An unknown type is not rejected; guideRow() treats it like 0.
    const GuideRow row = guideRow(type, m_guideDFU);
    QLabel *labels[3] = {fristStepLabel, secondStepLabel, thirdStepLabel};
    QLabel *images[3] = {firstStepImageView, secondStepImageView, thirdStepImageView};
    // The list describes the pictures now on display, so names from the former group have to go
    // first.
    m_pictureNames.clear();
    int tallest = 0;
    for (int i = 0; i < 3; ++i) {
        const QString text = loc(QString::fromUtf8(row.steps[i].text));
        QStringList bold;
        for (const QString &word : row.steps[i].bold)
            bold.append(loc(word));
        // The labels show rich text, so a step without bold words still has to be escaped, or a <
        // or & in a translation would be taken as markup.
        labels[i]->setText(
            bold.isEmpty() ? text.toHtmlEscaped() : boldAttributedStringWithString(text, bold));
        const QString picture = QString::fromLatin1(row.pictures[i]);
        m_pictureNames.append(picture);
        images[i]->setPixmap(ImageStore::pixmap(
            picture, QSize(StepPictureSize, StepPictureSize), images[i]->devicePixelRatioF()));
        // Measured on the plain sentence, since the tags of the HTML version would count as text.
        tallest = std::max(tallest, getHeightBySize(QSize(StepWidth, 0), text, stepFont()).height());
    }
    // The labels share the height of the longest step, so the columns line up. They start 16
    // pixels below the pictures and get 8 pixels to spare.
    for (int i = 0; i < 3; ++i)
        labels[i]->setGeometry(10 + i * (StepWidth + 30), StepPictureSize + 16, StepWidth, tallest + 8);
    // The area grows to the tallest step and never shrinks.
    const int required = tallest + 264;
    // With a tallest text of 90 the content becomes 354 high; a later group needing only 60, that
    // is 324, leaves it at 354.
    if (scrollContentView->height() < required)
        scrollContentView->resize(scrollContentView->width(), required);
}

// Flags the characters that belong to a bold word and then joins neighbors with the same flag into
// runs. For "Hold Side now" and the word "Side", positions 5 to 8 are flagged, which gives the
// runs "Hold ", "Side" and " now". Overlapping words simply merge into one bold run.
QString RecoveryGuideScrolCtrl::boldAttributedStringWithString(
    const QString &text, const QStringList &boldStringArray)
{
    QList<bool> bold(text.size(), false);
    for (const QString &word : boldStringArray) {
        // Takes the first match only, and case matters. An empty or absent word gives -1, and the
        // loop below does not run.
        const qsizetype at = word.isEmpty() ? -1 : text.indexOf(word);
        for (qsizetype i = at; at >= 0 && i < at + word.size(); ++i)
            bold[i] = true;
    }
    QString html;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && bold[end] == bold[i])
            ++end;
        // Escaping comes after the split: done earlier it would turn one & into five characters,
        // and the flags would no longer match their positions.
        const QString part = text.mid(i, end - i).toHtmlEscaped();
        html += bold[i] ? QStringLiteral("<b>%1</b>").arg(part) : part;
        i = end;
    }
    return html;
}

// Wraps the string to the given width and returns the space it takes; the height passed in is not
// used. The limit of 100000 leaves room for long texts. A result under 30 pixels is treated as a
// single line and reported with its natural width, so a height of 15 gives the text's own width
// and 45 gives the width passed in.
QSize RecoveryGuideScrolCtrl::getHeightBySize(const QSize &size, const QString &string, const QFont &font)
{
    if (string.isEmpty())
        return QSize(0, 0);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, size.width(), 100000), Qt::TextWordWrap, string);
    const int height = int(std::ceil(bounds.height()));
    if (height < 30)
        return QSize(metrics.horizontalAdvance(string), height);
    return QSize(size.width(), height);
}

void RecoveryGuideScrolCtrl::homeButtonAction()
{
    if (RepairSystemViewController *m = mainController(); m && m->mainWindowCtr())
        m->mainWindowCtr()->backHome();
}

void RecoveryGuideScrolCtrl::backButtonAction()
{
    // Nothing has to be cancelled here, so Back goes straight to the start screen of the current
    // mode.
    if (RepairSystemViewController *m = mainController())
        m->setType(m->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                     : RepairSystemViewController::StandardScreen);
}
