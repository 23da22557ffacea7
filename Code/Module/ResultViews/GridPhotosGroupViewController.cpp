/*
 * Builds a photo group's header row and turns input on it into folding or check changes. Mouse
 * presses reach the controller through the root widget, which forwards left presses to mouseDown()
 * in its own coordinates; the arrow button and the keyboard click of the check box come in through
 * signals. The controller changes its own fold state or the box first and only then calls the
 * delegate, so the delegate sees the new state. The child widgets exist only once loadView() has
 * run, so methods that read a label call view() beforehand.
 */
#include "GridPhotosGroupViewController.h"

#include "Controls/ColorManager.h"
#include "Controls/GXCollectionViewGroup.h"
#include "Controls/QKCheckBoxBtn.h"

#include "AppKit/ImageStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The header's root view: hands every press to its controller.
class GridPhotosGroupHeaderView : public QWidget
{
public:
    explicit GridPhotosGroupHeaderView(GridPhotosGroupViewController *owner)
        : m_owner(owner)
    { }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The pointer is weak because the widget can outlive its controller; it then reads as null
        // and the press does nothing.
        if (event->button() == Qt::LeftButton && m_owner)
            m_owner->mouseDown(event->position().toPoint());
        // Other buttons are accepted too, so no press on the header travels on to the parent
        // widget.
        event->accept();
    }
    // Qt delivers the second press of a quick pair as a double click. Treating it as a press makes
    // two fast clicks count as two, so the group folds and unfolds again.
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }

private:
    QPointer<GridPhotosGroupViewController> m_owner;
};

namespace {
void setLook(QLabel *label, const QColor &colour, int pixelSize, QFont::Weight weight)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
}
} // namespace

GridPhotosGroupViewController::GridPhotosGroupViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *GridPhotosGroupViewController::loadView()
{
    auto *root = new GridPhotosGroupHeaderView(this);
    root->setObjectName(QStringLiteral("GridPhotosGroupHeader"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    // The box takes no clicks itself: the header decides what a click on it does.
    m_cellCheckBtn = new QKCheckBoxBtn(root);
    // With this attribute a press on the box lands on the header widget, and mouseDown() finds it
    // by position.
    m_cellCheckBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cellCheckBtn->setFixedSize(18, 18);
    // From the keyboard (Space on the focused box) it acts as a click on it.
    connect(m_cellCheckBtn, &QAbstractButton::clicked, this, [this] {
        const qint64 shown = m_cellCheckBtn->stateValue();
        auto *delegate = m_delegate.get();
        // During parsing the box is put back to the value it showed and the delegate hears
        // nothing. Unlike a mouse press at that time, the key does not fold the group.
        if (delegate && delegate->collectionViewIsParsingData()) {
            m_cellCheckBtn->setState(shown);
            return;
        }
        m_cellCheckBtn->setState(shown == 1 ? 0 : 1);
        groupCellCheckBtnAction();
    });
    m_cellTimeLabel = new QLabel(root);
    // Plain text keeps a title containing markup characters from being rendered as rich text.
    m_cellTimeLabel->setTextFormat(Qt::PlainText);
    // Palettes and fonts, not style sheets: headers are made on every scroll.
    setLook(m_cellTimeLabel, QColor(0x33, 0x33, 0x33), 13, QFont::DemiBold);
    m_cellCountLabel = new QLabel(root);
    m_cellCountLabel->setTextFormat(Qt::PlainText);
    setLook(m_cellCountLabel, QColor(0x88, 0x88, 0x88), 12, QFont::Normal);
    m_cellArrowsImageView = new QLabel(root);
    m_cellArrowsImageView->hide();
    m_arrowBtn = new QPushButton(root);
    m_arrowBtn->setObjectName(QStringLiteral("arrowBtn"));
    m_arrowBtn->setFlat(true);
    m_arrowBtn->setFixedSize(20, 20);
    m_arrowBtn->setIconSize(QSize(14, 14));
    connect(m_arrowBtn, &QPushButton::clicked, this, &GridPhotosGroupViewController::arrowButtonClick);

    row->addWidget(m_cellCheckBtn);
    row->addWidget(m_cellTimeLabel);
    row->addWidget(m_cellCountLabel);
    row->addStretch(1);
    row->addWidget(m_arrowBtn);
    column->addLayout(row, 1);

    m_bottomBoxLine = new QFrame(root);
    m_bottomBoxLine->setFixedHeight(1);
    m_bottomBoxLine->setFrameShape(QFrame::NoFrame);
    m_bottomBoxLine->setAutoFillBackground(true);
    QPalette line = m_bottomBoxLine->palette();
    line.setColor(QPalette::Window, ColorManager::tableViewBorderColor());
    m_bottomBoxLine->setPalette(line);
    column->addWidget(m_bottomBoxLine);

    // setExhibition() skips the arrow while there is no button, so a fold state set before the
    // view existed gets its icon here.
    setExhibition(m_exhibition);
    return root;
}

void GridPhotosGroupViewController::setGroup(GXCollectionViewGroup *group)
{
    m_group = group;
}

void GridPhotosGroupViewController::setExhibition(bool expanded)
{
    m_exhibition = expanded;
    if (m_arrowBtn)
        m_arrowBtn->setIcon(ImageStore::icon(expanded ? QStringLiteral("down") : QStringLiteral("arrow02")));
    if (m_arrowBtn)
        m_arrowBtn->setProperty("imageName", expanded ? QStringLiteral("down") : QStringLiteral("arrow02"));
}

void GridPhotosGroupViewController::setItemCount(qint64 count)
{
    // Makes sure the count label has been created before it is written to.
    view();
    m_cellCountLabel->setText(QStringLiteral("(%1)").arg(count));
}

void GridPhotosGroupViewController::showGroupView()
{
    // The arrow flips even when no delegate is set. The delegate identifies the group by the title
    // label's text, which is why the count has to stay in a label of its own.
    setExhibition(!m_exhibition);
    if (auto *delegate = m_delegate.get()) {
        view();
        delegate->groupCellViewMouseDownWithTitle(m_cellTimeLabel->text());
    }
}

void GridPhotosGroupViewController::arrowButtonClick()
{
    showGroupView();
}

void GridPhotosGroupViewController::groupCellCheckBtnAction()
{
    // The group is null when none was set or when it has since been destroyed, so a delegate has
    // to expect that.
    if (auto *delegate = m_delegate.get())
        delegate->groupCellViewCheckBtnChange(this, m_cellCheckBtn, m_group.data());
}

void GridPhotosGroupViewController::mouseDown(const QPoint &point)
{
    auto *delegate = m_delegate.get();
    if (delegate && delegate->collectionViewIsParsingData()) {
        showGroupView();
        return;
    }
    // A little slack around the box makes it easier to hit.
    if (m_cellCheckBtn && m_cellCheckBtn->geometry().adjusted(-3, -3, 3, 3).contains(point)) {
        // State 1 becomes 0 and every other value becomes 1, so a mixed box turns checked. The
        // slack widens the 18 by 18 box to a 24 by 24 target.
        m_cellCheckBtn->setState(m_cellCheckBtn->state() == 1 ? 0 : 1);
        groupCellCheckBtnAction();
        return;
    }
    showGroupView();
}
