/*
 * Drives a panel of check-box tiles below one check-all box. loadView creates sixteen tiles,
 * totalButtonViewArray wires the first ten when it is first called, and the set-up method puts the
 * wanted ones into m_showButtonViewArray, the list that layout, checking and enabling work on. A
 * click on a tile recomputes the check-all box from the tiles, while a click on the check-all box
 * pushes its state down to them. Both paths end in the delegate's updateBackupCategory, which
 * carries no data, so the delegate has to read the tiles itself.
 */
#include "KPMBaseDataSelectViewController.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/KPMCustomColor.h"

#include "Foundation/Localizable.h"

#include <QPainter>

namespace {

constexpr int kMargin = 20;
// Distance from one column to the next; a tile itself is 8 narrower, so 167 wide.
constexpr int kTileWidth = 175;
constexpr int kTileHeight = 26;
constexpr int kTopHeight = 44;

// The panel's own view: white, laying out its check-all box, line and
// tiles at every resize.
class PanelView : public QWidget
{
public:
    // Called after each resize. It is empty until loadView fills it, hence the check before the
    // call.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

// The panel's separator: a one-point line in grey 235.
class LineBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), KPMCustomColor::getRgbWithValue(235));
    }
};

} // namespace

KPMBaseDataSelectViewController::KPMBaseDataSelectViewController(QObject *parent)
    : ViewController(parent)
{
    // The view is made with the panel, and the default look applied then.
    view();
    // Needs the line that loadView creates, so it can only run after view().
    setupDefault();
}

QWidget *KPMBaseDataSelectViewController::loadView()
{
    auto *root = new PanelView;
    root->setObjectName(QStringLiteral("KPMBaseDataSelectView"));
    m_checkAllButton = new KPMCheckBox(root);
    m_checkAllButton->setObjectName(QStringLiteral("checkAllButton"));
    m_lineBox = new LineBox(root);
    m_lineBox->setObjectName(QStringLiteral("lineBox"));
    for (int i = 0; i < 16; ++i) {
        auto *tile = new KPMImageCheckBox(root);
        tile->setObjectName(QStringLiteral("imgButton_%1").arg(i));
        // Tiles beyond the managed ones take no part.
        if (i >= kTileCount)
            tile->hide();
        m_imgButtons.append(tile);
    }
    connect(m_checkAllButton, &QAbstractButton::clicked, this, [this] { checkAllAction(m_checkAllButton); });
    // The weak pointer turns the callback into a no-op once the view is destroyed.
    QPointer<PanelView> guard(root);
    root->onResize = [this, guard] {
        if (guard)
            layoutTiles();
    };
    return root;
}

void KPMBaseDataSelectViewController::setupDefault()
{
    QWidget *root = view();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    // The line keeps its origin and width and becomes one point high.
    m_lineBox->setGeometry(m_lineBox->x(), m_lineBox->y(), m_lineBox->width(), 1);
}

// Places the shown tiles row by row in list order. At a width of 760 the margins leave 720, which
// holds 4 columns of 175; tile 5 then lands in row 1, column 1, at x = 20 + 175 = 195 and y = 44 +
// 12 + 34 = 90.
void KPMBaseDataSelectViewController::layoutTiles()
{
    QWidget *root = view();
    const int w = root->width();
    const QSize box = m_checkAllButton->sizeHint();
    m_checkAllButton->setGeometry(
        kMargin, (kTopHeight - box.height()) / 2, qMax(box.width(), 10), box.height());
    // A view narrower than both margins would give a negative width, so it is held at 0.
    m_lineBox->setGeometry(kMargin, kTopHeight, qMax(0, w - 2 * kMargin), 1);
    // At least one column, which also keeps the division and remainder below from using 0.
    const int columns = qMax(1, (w - 2 * kMargin) / kTileWidth);
    int index = 0;
    for (KPMImageCheckBox *tile : std::as_const(m_showButtonViewArray)) {
        const int row = index / columns;
        const int column = index % columns;
        tile->setGeometry(kMargin + column * kTileWidth, kTopHeight + 12 + row * (kTileHeight + 8),
            kTileWidth - 8, kTileHeight);
        ++index;
    }
}

// Looks in the full list of sixteen, so indexes 10 to 15 give tiles that the panel does not
// manage; anything outside the list gives null.
KPMImageCheckBox *KPMBaseDataSelectViewController::imgButton(int index) const
{
    return index >= 0 && index < m_imgButtons.size() ? m_imgButtons.at(index).data() : nullptr;
}

// Creates no tiles: the first call tags, hides and wires the ones from loadView, and later calls
// return the same list.
const QList<KPMImageCheckBox *> &KPMBaseDataSelectViewController::totalButtonViewArray()
{
    // Without this flag a second call would connect the click handlers again and run viewAction
    // twice for each click.
    if (!m_tileListMade) {
        m_tileListMade = true;
        for (int i = 0; i < kTileCount; ++i) {
            KPMImageCheckBox *tile = m_imgButtons.at(i);
            tile->setProperty("tag", i);
            tile->hide();
            connect(tile, &QAbstractButton::clicked, this, [this, tile] { viewAction(tile); });
            m_totalButtonViewArray.append(tile);
        }
    }
    return m_totalButtonViewArray;
}

void KPMBaseDataSelectViewController::setShowViewCountCheckStateCheckAllTitleTitleArrayNormalImgNameArray(
    quint64 count, const QList<bool> &checkState, const QString &checkAllTitle, const QStringList &titleArray,
    const QList<BackupCategory> &normalImgNameArray)
{
    // Tiles are appended to m_showButtonViewArray without clearing it, so this is meant to run
    // once per panel; a second run would list the same tiles twice and push them to later places.
    for (quint64 i = 0; i < count; ++i) {
        const QList<KPMImageCheckBox *> &tiles = totalButtonViewArray();
        // More than the panel holds: stop here, leaving the rest undone.
        if (i >= quint64(tiles.size()))
            return;
        KPMImageCheckBox *tile = tiles.at(qsizetype(i));
        tile->show();
        // A missing state counts as unchecked: with count 3 and two states, the third tile starts
        // at 0.
        tile->setState(checkState.value(qsizetype(i), false) ? 1 : 0);
        if (i < quint64(titleArray.size())) {
            const QString title = NSLocalizedString(titleArray.at(qsizetype(i)));
            tile->setTitle(title);
            tile->setToolTip(title);
        }
        // The category is stored on the tile for later reading and also picks its image, so the
        // two cannot drift apart.
        if (i < quint64(normalImgNameArray.size())) {
            const BackupCategory category = normalImgNameArray.at(qsizetype(i));
            tile->setBackupCategory(category);
            tile->setCenterImageName(getPhotosStringWithType(category));
        }
        m_showButtonViewArray.append(tile);
    }
    if (!checkAllTitle.isEmpty()) {
        m_checkAllButton->setText(NSLocalizedString(checkAllTitle));
        m_checkAllButton->setFont(GlobalFunction::getFontWithSize(14, 2));
        QPalette palette = m_checkAllButton->palette();
        palette.setColor(QPalette::WindowText, QColor(QStringLiteral("#333333")));
        m_checkAllButton->setPalette(palette);
        m_checkAllButton->setToolTip(checkAllTitle);
    }
    // Both calls walk m_showButtonViewArray and so have to follow the loop. The second one also
    // tells the delegate, before this method returns to its caller.
    layoutTiles();
    updateCheckAllState();
}

// Derives the check-all box from the shown tiles through a shared helper that takes the states as
// a list of variants. The delegate is told even when the box keeps its state, because a tile may
// still have changed.
void KPMBaseDataSelectViewController::updateCheckAllState()
{
    QList<QVariant> states;
    states.reserve(m_showButtonViewArray.size());
    for (KPMImageCheckBox *tile : std::as_const(m_showButtonViewArray))
        states.append(QVariant::fromValue<qint64>(tile->state()));
    m_checkAllButton->setState(int(KPMCommonFunction::updateCheckAllStateWithStates(states)));
    updateBackupCategory();
}

void KPMBaseDataSelectViewController::updateBackupCategory()
{
    if (KPMBaseDataSelectViewDelegate *delegate = m_delegate.get())
        delegate->updateBackupCategory();
}

void KPMBaseDataSelectViewController::checkAllAction(KPMCheckBox *sender)
{
    if (!sender)
        return;
    // -1 is the mixed state, which makes sense only as a result of the tiles; as a command to them
    // it is turned into checked.
    if (sender->state() == -1)
        sender->setState(1);
    // The box is the source here, so it is not recomputed, and the delegate is told once after the
    // loop instead of once per tile.
    for (KPMImageCheckBox *tile : std::as_const(m_showButtonViewArray))
        tile->setState(sender->state());
    updateBackupCategory();
}

void KPMBaseDataSelectViewController::viewAction(KPMImageCheckBox *)
{
    updateCheckAllState();
}

void KPMBaseDataSelectViewController::setAllButtonEnable(bool enable)
{
    m_checkAllButton->setEnabled(enable);
    for (KPMImageCheckBox *tile : std::as_const(m_showButtonViewArray))
        tile->setEnabled(enable);
}

// Takes the same path as a click on the box, delegate call included. m_checkAll records the value
// passed here; clicks do not change it.
void KPMBaseDataSelectViewController::setCheckAll(bool checkAll)
{
    m_checkAll = checkAll;
    m_checkAllButton->setState(checkAll ? 1 : 0);
    checkAllAction(m_checkAllButton);
}

QString KPMBaseDataSelectViewController::getPhotosStringWithType(BackupCategory type)
{
    // Compares the whole value and not single bits: 0x2 gives "Photos", but 0x2 and 0x4 together
    // are 0x6, which matches no case and gets the default image.
    switch (quint32(type)) {
    case 0x2:
        return QStringLiteral("Photos");
    case 0x4:
        return QStringLiteral("photo video");
    case 0x8:
        return QStringLiteral("Contacts");
    case 0x10:
        return QStringLiteral("Messages");
    case 0x20:
        return QStringLiteral("Phone");
    case 0x40:
        return QStringLiteral("FaceTime");
    case 0x80:
        return QStringLiteral("Voicemail");
    case 0x100:
        return QStringLiteral("Notes");
    case 0x200:
        return QStringLiteral("Reminders");
    case 0x400:
        return QStringLiteral("Calendar");
    case 0x800:
        return QStringLiteral("Voice Memos");
    case 0x1000:
    case 0x8000000:
        return QStringLiteral("Safari");
    case 0x2000:
        return QStringLiteral("app photos");
    case 0x4000:
        return QStringLiteral("video files");
    case 0x8000:
        return QStringLiteral("app audio");
    case 0x10000:
        return QStringLiteral("other documents");
    case 0x20000:
        return QStringLiteral("WhatsApp");
    case 0x40000:
        return QStringLiteral("viber");
    case 0x80000:
        return QStringLiteral("kik");
    case 0x100000:
        return QStringLiteral("LINE");
    case 0x200000:
        return QString();
    case 0x400000:
        return QStringLiteral("WeChat");
    case 0x800000:
        return QStringLiteral("Books");
    default:
        return QStringLiteral("Other App");
    }
}
