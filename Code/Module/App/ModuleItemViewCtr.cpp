/*
 * Builds a home tile and switches its look. loadView makes the labels on the background widget,
 * then viewDidLoad sizes, fills and arranges them from the ModuleItem, so the item has to be set
 * before the view is first asked for. After that setSelected can be called repeatedly; it changes
 * image, text colours and background together, and the background widget fades its own colour.
 */
#include "ModuleItemViewCtr.h"

#include "ModuleItem.h"
#include "ModuleItemBgView.h"

#include "AppKit/ImageStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Height of the image, and also the width of its column in the horizontal layout.
constexpr int kImageSide = 62;

QString colorCss(const QColor &c)
{
    return QStringLiteral("color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

ModuleItemViewCtr::ModuleItemViewCtr(QObject *parent)
    : ViewController(parent)
{ }

ModuleItemBgView *ModuleItemViewCtr::bgView() const
{
    // view() is not const, so the cast is needed to offer this getter on a const controller.
    return qobject_cast<ModuleItemBgView *>(const_cast<ModuleItemViewCtr *>(this)->view());
}

QWidget *ModuleItemViewCtr::loadView()
{
    auto *bg = new ModuleItemBgView;
    // The labels are children of the background and are deleted with it; the QPointer members turn
    // null then.
    m_imageView = new QLabel(bg);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedHeight(kImageSide);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_lblTitile = new QLabel(bg);
    m_lblTitile->setObjectName(QStringLiteral("lblTitile"));
    m_lblTitile->setWordWrap(true);
    m_lblTip = new QLabel(bg);
    m_lblTip->setObjectName(QStringLiteral("lblTip"));
    m_lblTip->setWordWrap(true);
    return bg;
}

void ModuleItemViewCtr::viewDidLoad()
{
    QWidget *tile = view();
    const ModuleItem *item = m_moduleItem.get();
    const QRectF rect = item ? item->displayRect() : QRectF(0, 0, 310, 210);
    tile->setFixedSize(rect.size().toSize());

    QFont titleFont = m_lblTitile->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Medium);
    m_lblTitile->setFont(titleFont);
    QFont tipFont = m_lblTip->font();
    tipFont.setPixelSize(12);
    m_lblTip->setFont(tipFont);
    m_lblTitile->setText(item ? item->moduleName() : QString());
    m_lblTip->setText(item ? item->moduleTip() : QString());

    const bool vertical = item && item->isVertical();
    if (vertical) {
        // An offset of 34.6 gives 34, while 0 or a negative one gives 20.
        const int top = item->topOffset() > 0 ? int(item->topOffset()) : 20;
        m_lblTitile->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_lblTip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto *layout = new QVBoxLayout(tile);
        layout->setContentsMargins(10, top, 10, 10);
        layout->setSpacing(0);
        layout->addWidget(m_imageView);
        layout->addSpacing(16);
        // The title wraps at the tile's width less 40.
        auto *titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(10, 0, 10, 0);
        titleRow->addWidget(m_lblTitile);
        layout->addLayout(titleRow);
        layout->addSpacing(9);
        layout->addWidget(m_lblTip);
        layout->addStretch(1);
    } else {
        m_lblTitile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lblTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_imageView->setFixedWidth(kImageSide);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(20, 0, 10, 0);
        row->setSpacing(10);
        row->addWidget(m_imageView, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        // The top margin and the closing stretch pin the title 45 below the top of the row,
        // however many lines the texts take; the image beside them stays centred.
        texts->setContentsMargins(0, 45, 0, 0);
        texts->setSpacing(10);
        texts->addWidget(m_lblTitile);
        texts->addWidget(m_lblTip);
        texts->addStretch(1);
        row->addLayout(texts, 1);
    }
    // Comes last because it sets the first image and colours on the labels arranged above.
    setSelected(item && (item->isHoldSelected() || item->isSelected()));
}

// The pointer wins over the held state: a held tile turns to the darker blue under the pointer and
// goes back to the lighter one with setSelected(false).
void ModuleItemViewCtr::setSelected(bool hover)
{
    view(); // the tile's widgets exist from here on
    m_hovered = hover;
    const ModuleItem *item = m_moduleItem.get();
    const bool held = item && item->isHoldSelected();
    QColor background;
    QColor title;
    QColor tip;
    if (hover) {
        m_shownImageName = item ? item->selectedIconName() : QString();
        background = QColor(8, 130, 224);
        title = tip = Qt::white;
    } else if (held) {
        // held implies an item, so no null check is needed here.
        m_shownImageName = item->selectedIconName();
        background = QColor(22, 149, 247);
        title = tip = Qt::white;
    } else {
        m_shownImageName = item ? item->iconName() : QString();
        background = Qt::white;
        title = QColor(17, 17, 17);
        tip = QColor(102, 102, 102);
    }
    const qreal ratio = view()->devicePixelRatioF();
    const QSize natural = ImageStore::naturalSize(m_shownImageName);
    // Stays null when the image has no size; setting it then clears the label instead of leaving
    // the previous image.
    QPixmap image;
    if (!natural.isEmpty()) {
        // Fits the image into 186 by 62 with its proportions kept: 100 by 50 becomes 124 by 62,
        // and 400 by 100 is limited by the width and becomes 186 by 46.
        const QSize side = natural.scaled(QSize(kImageSide * 3, kImageSide), Qt::KeepAspectRatio);
        image = ImageStore::pixmap(m_shownImageName, side, ratio);
    }
    m_imageView->setPixmap(image);
    m_lblTitile->setStyleSheet(colorCss(title));
    m_lblTip->setStyleSheet(colorCss(tip));
    if (ModuleItemBgView *bg = bgView())
        bg->setBgColor(background);
}
