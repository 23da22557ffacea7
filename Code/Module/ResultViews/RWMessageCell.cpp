/*
 * Shows one chat message as a tree of child widgets. The constructor makes the labels, bubbles and
 * check box once; setMessageFrame then fills them from a message and puts them at the rectangles
 * already worked out in its RWMessageFrame, so no measuring happens here. A cell can be given one
 * frame after another, which is why each call first clears what the last message may have left
 * behind: the video mark, the bubble's picture and its proportional flag.
 */
#include "RWMessageCell.h"

#include "RWMessageBubbleView.h"

#include "AppShared/FontManager.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include "AppKit/LabelFactory.h"

#include <QLabel>

namespace {

QRect whole(const QRectF &rect)
{
    // Rounds outwards to the smallest whole-pixel rectangle that holds the given one, so measured
    // text isn't cut: x 10.4 with width 20.3 becomes x 10 with width 21.
    return rect.toAlignedRect();
}

} // namespace

RWMessageCell::RWMessageCell(QWidget *parent)
    : QWidget(parent)
{
    bubbleContent = new RWMessageBubbleView(this);
    dateLabel = LabelFactory::make(this, QString(),
        LabelStyle()
            .alignment(Qt::AlignCenter)
            .font(FontManager::fontWithSize(12, 0))
            .styleSheetColor(QStringLiteral("#999999")));
    // A label doesn't fill its own background by default; with this on, it is filled with the
    // palette's Window colour set below.
    dateLabel->setAutoFillBackground(true);
    QPalette datePalette = dateLabel->palette();
    datePalette.setColor(QPalette::Window, QColor(QStringLiteral("#EEEEEE")));
    dateLabel->setPalette(datePalette);
    headImageBackView = new RWMessageBubbleView(this);
    headImageBackView->setCornerRadius(22);
    namelabel = LabelFactory::make(this, QString(),
        LabelStyle()
            .alignment(Qt::AlignLeft | Qt::AlignVCenter)
            .font(FontManager::fontWithSize(12, 0))
            .styleSheetColor(QStringLiteral("#999999")));
    contentlabel = LabelFactory::make(this, QString(),
        LabelStyle()
            .wordWrap(true)
            .alignment(Qt::AlignLeft | Qt::AlignTop)
            .font(FontManager::fontWithSize(14, 0))
            .styleSheetColor(QStringLiteral("#333333")));
    statuslabel = LabelFactory::make(this, QString(),
        LabelStyle()
            .alignment(Qt::AlignCenter)
            .font(FontManager::fontWithSize(14, 0))
            .styleSheetColor(QStringLiteral("red")));
    pictureLabel = LabelFactory::make(this, QString(),
        LabelStyle()
            .alignment(Qt::AlignLeft)
            .font(FontManager::fontWithSize(12, 0))
            .styleSheetColor(QStringLiteral("#333333")));
    pictureLabel->hide();
    checkBtn = new QKCheckBoxBtn(this);
    checkBtn->setAllowsMixedState(false);
    // Rows start unchecked. setMessageFrame only moves the box, so its state has to be set
    // separately when the cell gets another message.
    checkBtn->setState(0);
}

void RWMessageCell::setCellTextColorWithIsDelete(bool isDelete)
{
    const QColor color
        = isDelete ? ColorManager::tableViewTextDeleteColor() : ColorManager::tableViewTextColor();
    for (QLabel *label : {dateLabel, namelabel, contentlabel, statuslabel}) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        label->setFont(FontManager::tableViewTextFont());
    }
}

void RWMessageCell::setMessageFrame(const std::shared_ptr<RWMessageFrame> &frame)
{
    m_messageFrame = frame;
    // The mark belongs to the previous message. The QPointer turns null on delete, so a later call
    // can't delete it twice.
    if (m_videoMark)
        delete m_videoMark;
    // Without a message the child widgets keep their last text and places.
    if (!frame || !frame->message())
        return;
    const RWMessage &message = *frame->message();
    setCellTextColorWithIsDelete(message.isDelete);
    dateLabel->setText(message.strTime);
    dateLabel->setGeometry(whole(frame->timeF));
    // The frame leaves timeF empty when the time isn't to be shown.
    dateLabel->setVisible(!frame->timeF.isEmpty());
    headImageBackView->setGeometry(whole(frame->iconF));
    headImageBackView->setImage(message.headImage);
    namelabel->setText(message.strName);
    namelabel->setGeometry(whole(frame->nameF));
    contentlabel->setText(message.strContent);
    contentlabel->setGeometry(whole(frame->contentStrF));
    contentlabel->setVisible(message.type == 0 || message.type == 4);
    bubbleContent->setGeometry(whole(frame->contentF));
    bubbleContent->setBackgroundColor(
        message.from != 0 ? QColor(QStringLiteral("#F1F1F1")) : QColor(QStringLiteral("#67BDFF")));
    // Reset before the type is looked at, or a text message would keep the picture of the message
    // shown before it.
    bubbleContent->setImage(QImage());
    bubbleContent->setProportional(false);
    checkBtn->setGeometry(whole(frame->checkF));
    if (message.type == 1 || message.type == 3) {
        bubbleContent->setImage(message.picture);
        bubbleContent->setProportional(true);
        bubbleContent->setGeometry(whole(frame->pictureF));
        if (message.type == 3) {
            auto *mark = new QWidget(bubbleContent);
            mark->setStyleSheet(QStringLiteral("background: blue; border-radius: 16px;"));
            const QRectF p = frame->pictureF;
            // The mark is a child of the bubble, so it is placed from the size of pictureF and not
            // its position: in a 200 by 100 picture it sits at 84, 34. The radius of 16 makes the
            // 32 point square a circle.
            mark->setGeometry(int(p.width() / 2 - 16), int(p.height() / 2 - 16), 32, 32);
            // A child added to a parent that is already visible stays hidden until it is shown.
            mark->show();
            m_videoMark = mark;
        }
    }
    contentlabel->raise();
    statuslabel->setText(message.strStatus);
    statuslabel->setGeometry(whole(frame->statusF));
    statuslabel->setVisible(!frame->statusF.isEmpty());
}
