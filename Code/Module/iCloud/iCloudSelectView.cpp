/*
 * Shows one choice as a tile that acts as a large check box. A click on the box and a press on the
 * rest of the tile are separate paths: the box changes its own state and the tile copies it, while
 * a press changes the tile and sets the box. Both end in the action block, which tells the owner
 * to read the new selection. The frame is painted from m_selected, so a change to it needs an
 * update().
 */
#include "iCloudSelectView.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KPMCheckBox.h"

#include "AppKit/ImageStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

iCloudSelectView::iCloudSelectView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("iCloudSelectView"));
    setMinimumSize(180, 104);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    m_checkBtn = new KPMCheckBox(this);
    m_checkBtn->setObjectName(QStringLiteral("checkBtn"));
    m_checkBtn->setFocusPolicy(Qt::StrongFocus);
    m_newLabel = new QLabel(this);
    m_newLabel->setObjectName(QStringLiteral("NEWLabel"));
    m_newLabel->setPixmap(ImageStore::pixmap(QStringLiteral("new"), QSize(30, 16), devicePixelRatioF()));
    m_newLabel->hide();
    m_loadingImageView = new QLabel(this);
    m_loadingImageView->setObjectName(QStringLiteral("loadingImageView"));
    m_loadingImageView->setFixedSize(18, 18);
    m_loadingImageView->setPixmap(
        ImageStore::pixmap(QStringLiteral("loading52"), QSize(18, 18), devicePixelRatioF()));
    m_loadingImageView->hide();
    top->addWidget(m_checkBtn);
    top->addStretch(1);
    top->addWidget(m_loadingImageView);
    top->addWidget(m_newLabel);
    layout->addLayout(top);

    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setMinimumHeight(44);
    layout->addWidget(m_imageView, 1);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextFormat(Qt::PlainText);
    QFont font = m_titleLabel->font();
    font.setPointSize(12);
    m_titleLabel->setFont(font);
    m_titleLabel->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));
    layout->addWidget(m_titleLabel);

    connect(m_checkBtn, &QAbstractButton::clicked, this, [this] { checkBtnAction(); });
}

QString iCloudSelectView::stringValue() const
{
    return m_titleLabel->text();
}

void iCloudSelectView::setStringValue(const QString &title)
{
    m_titleLabel->setText(title);
}

// Keeps flag, check box and painted frame in step. It doesn't call the action block itself, so the
// owner can set a selection from code without being told of it.
void iCloudSelectView::setSelected(bool selected)
{
    m_selected = selected;
    m_checkBtn->setState(selected ? 1 : 0);
    update();
}

void iCloudSelectView::setNewHidden(bool hidden)
{
    m_newHidden = hidden;
    m_newLabel->setVisible(!hidden);
}

void iCloudSelectView::setLoading(bool loading)
{
    // A repeated call with the same value stops here, so each animation added is matched by one
    // removal.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading) {
        m_loadingImageView->show();
        GlobalFunction::addAnimation(m_loadingImageView, false);
    } else {
        GlobalFunction::removeAnimation(m_loadingImageView);
        m_loadingImageView->hide();
    }
}

void iCloudSelectView::setupState(int state, const QString &imageName, const QString &title)
{
    m_checkBtn->setState(state);
    // With an unknown image name the tile keeps the picture it had.
    if (ImageStore::exists(imageName))
        m_imageView->setPixmap(ImageStore::pixmap(imageName, QSize(44, 44), devicePixelRatioF()));
    setStringValue(title);
}

void iCloudSelectView::checkBtnAction()
{
    if (!m_actionBlock)
        return;
    // Copies the box's state instead of flipping the flag. State 1 counts as selected, any other
    // value as not selected.
    m_selected = m_checkBtn->state() == 1;
    update();
    m_actionBlock();
}

void iCloudSelectView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    // The selection flips on the press, so the tile answers at once; the owner hears of it on
    // release.
    setSelected(!m_selected);
}

void iCloudSelectView::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a left press on the tile before it, the release is left to the base class.
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // The position isn't tested: the selection has already changed, so a release outside the tile
    // is reported too.
    if (m_actionBlock)
        m_actionBlock();
}

void iCloudSelectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side keeps the 1-pixel line whole: a tile 180 wide gets its
    // frame from 0.5 to 179.5, and the pen covers 0 to 180.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_selected ? ColorManager::mainColor() : QColor(221, 221, 221), 1));
    painter.setBrush(m_selected ? QColor(0xF3, 0xF9, 0xFF) : QColor(Qt::white));
    painter.drawRoundedRect(frame, 6, 6);
}
