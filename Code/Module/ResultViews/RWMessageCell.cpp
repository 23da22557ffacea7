#include "RWMessageCell.h"

#include "RWMessageBubbleView.h"

#include "AppShared/FontManager.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include <QLabel>

namespace {

QLabel *makeLabel(QWidget *parent, const char *color, float size, Qt::Alignment alignment, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    label->setFont(FontManager::fontWithSize(size, 0));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return label;
}

QRect whole(const QRectF &rect)
{
    return rect.toAlignedRect();
}

} // namespace

RWMessageCell::RWMessageCell(QWidget *parent)
    : QWidget(parent)
{
    bubbleContent = new RWMessageBubbleView(this);
    dateLabel = makeLabel(this, "#999999", 12, Qt::AlignCenter, false);
    dateLabel->setAutoFillBackground(true);
    QPalette datePalette = dateLabel->palette();
    datePalette.setColor(QPalette::Window, QColor(QStringLiteral("#EEEEEE")));
    dateLabel->setPalette(datePalette);
    headImageBackView = new RWMessageBubbleView(this);
    headImageBackView->setCornerRadius(22);
    namelabel = makeLabel(this, "#999999", 12, Qt::AlignLeft | Qt::AlignVCenter, false);
    contentlabel = makeLabel(this, "#333333", 14, Qt::AlignLeft | Qt::AlignTop, true);
    statuslabel = makeLabel(this, "red", 14, Qt::AlignCenter, false);
    pictureLabel = makeLabel(this, "#333333", 12, Qt::AlignLeft, false);
    pictureLabel->hide();
    checkBtn = new QKCheckBoxBtn(this);
    checkBtn->setAllowsMixedState(false);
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
    if (m_videoMark)
        delete m_videoMark;
    if (!frame || !frame->message())
        return;
    const RWMessage &message = *frame->message();
    setCellTextColorWithIsDelete(message.isDelete);
    dateLabel->setText(message.strTime);
    dateLabel->setGeometry(whole(frame->timeF));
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
            mark->setGeometry(int(p.width() / 2 - 16), int(p.height() / 2 - 16), 32, 32);
            mark->show();
            m_videoMark = mark;
        }
    }
    contentlabel->raise();
    statuslabel->setText(message.strStatus);
    statuslabel->setGeometry(whole(frame->statusF));
    statuslabel->setVisible(!frame->statusF.isEmpty());
}
