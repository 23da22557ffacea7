/*
 * Builds one list row from four child widgets and places them by hand. The constructor makes the
 * children, gives them the colours of an item that is not deleted and lays them out. Later, one
 * setter recolours the three texts and another hides the picture and changes m_nameLeading, which
 * layoutSubviews() reads to place the texts. The texts themselves are set by callers through the
 * accessors.
 */
#include "RightMessageCellView.h"

#include "private/RightCellWidgets.h"

#include "AppShared/FontManager.h"
#include "Controls/ColorManager.h"

#include "Sifterkit/IOSBaseSessionItem.h"

#include <QFontMetrics>
#include <QLabel>

RightMessageCellView::RightMessageCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    m_cellImageView = new RightCellImageView(this);
    m_cellImageView->setObjectName(QStringLiteral("cellImageView"));
    m_cellImageView->setCircular(true);
    m_cellName = new RightHighlightLabel(this);
    m_cellName->setObjectName(QStringLiteral("cellName"));
    m_cellName->setFont(FontManager::tableViewMessageNameFont());
    m_cellContents = new RightHighlightLabel(this);
    m_cellContents->setObjectName(QStringLiteral("cellContents"));
    m_cellContents->setFont(FontManager::tableViewMessageContentsFont());
    m_cellTime = new QLabel(this);
    m_cellTime->setObjectName(QStringLiteral("cellTime"));
    m_cellTime->setTextFormat(Qt::PlainText);
    m_cellTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cellTime->setFont(FontManager::tableViewMessageTimeFont());
    m_cellTime->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCellTextColorWithIsDeleted(false);
    layoutSubviews();
}

void RightMessageCellView::setCellTextColorWithIsDeleted(bool isDeleted)
{
    const QColor name
        = isDeleted ? ColorManager::tableViewTextDeleteColor() : ColorManager::tableViewMessageNameColor();
    const QColor contents = isDeleted ? ColorManager::tableViewTextDeleteColor()
                                      : ColorManager::tableViewMessageContentsColor();
    const QColor time
        = isDeleted ? ColorManager::tableViewTextDeleteColor() : ColorManager::tableViewMessageTimeColor();
    m_cellName->setTextColor(name);
    m_cellContents->setTextColor(contents);
    QPalette palette = m_cellTime->palette();
    palette.setColor(QPalette::WindowText, time);
    m_cellTime->setPalette(palette);
}

void RightMessageCellView::setCellCircularImage(const IOSBaseItemPtr &conversation)
{
    const auto session = item_cast<IOSBaseSessionItem>(conversation);
    // An item that is not a session gives a null image too, so it ends with "message_user".
    const QImage own = session ? session->image() : QImage();
    if (!own.isNull())
        m_cellImageView->setImage(own);
    else
        m_cellImageView->setImageName(
            session && session->isGroup() ? QStringLiteral("message_group") : QStringLiteral("message_user"));
}

void RightMessageCellView::setCellImageViewHidden(bool hidden)
{
    m_cellImageView->setVisible(!hidden);
    m_nameLeading = hidden ? 0 : 60;
    layoutSubviews();
}

void RightMessageCellView::layoutSubviews()
{
    // The constructor makes m_cellTime last, so once it is set the other children exist too.
    if (!m_cellTime)
        return;
    const int side = 40;
    m_cellImageView->setGeometry(10, (height() - side) / 2, side, side);
    // Hidden picture: the texts start at 12. Shown: 60 leaves 10 after the picture, which ends at
    // 50.
    const int x = m_nameLeading + (m_nameLeading == 0 ? 12 : 0);
    const int right = width() - 10;
    // A fixed sample gives the width, so names end at the same place in rows of equal width.
    const int timeWidth = m_cellTime->isHidden()
        ? 0
        : QFontMetrics(m_cellTime->font()).horizontalAdvance(QStringLiteral("0000/00/00")) + 4;
    // Two lines of 20 and a gap of 2 make 42, centred: in a row 60 high the name takes 9 to 29,
    // the contents 31 to 51.
    const int top = height() / 2 - 21;
    m_cellTime->setGeometry(right - timeWidth, top, timeWidth, 20);
    m_cellName->setGeometry(x, top, std::max(0, right - timeWidth - x - 6), 20);
    m_cellContents->setGeometry(x, top + 22, std::max(0, right - x), 20);
}
