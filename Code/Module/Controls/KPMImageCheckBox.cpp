/*
 * Adds a picture to the check box title. setTitle() resets to plain text, then
 * setCenterImageName() loads the picture and fixes its side and the indents from the text and
 * language of that moment. titleWidth() and drawTitle() must count the same parts, or the size
 * hint no longer fits what is painted; without a picture both use the text alone.
 */
#include "KPMImageCheckBox.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int PictureSide = 18;
const QString Separator = QStringLiteral("  ");
} // namespace

KPMImageCheckBox::KPMImageCheckBox(QWidget *parent)
    : KPMCheckBox(parent)
{ }

void KPMImageCheckBox::setTitle(const QString &title)
{
    // The side and indents were chosen for the old text, so the picture must be set again after
    // each title change.
    m_picture = QPixmap();
    m_headIndent = 0;
    m_tailIndent = 0;
    setText(title);
    updateGeometry();
    update();
}

void KPMImageCheckBox::setCenterImageName(const QString &name)
{
    // The name is kept even if no such image exists; the picture and indents then stay as they
    // were.
    m_centerImageName = name;
    if (!ImageStore::exists(name))
        return;
    // A copy at 18 x 18, so the shared image is left as it is.
    m_picture = ImageStore::pixmap(name, QSize(PictureSide, PictureSide), devicePixelRatioF()).copy();
    const bool arabic = Localizable::isArabicLanguage();
    // Only an Arabic interface with a Latin title, such as "WhatsApp", puts the picture after the
    // text.
    m_pictureFirst = !(arabic && Localizable::containsLatinLetter(text()));
    m_headIndent = arabic ? 0 : 5;
    m_tailIndent = arabic ? -5 : 0;
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    updateGeometry();
    update();
}

QString KPMImageCheckBox::lineText() const
{
    if (m_picture.isNull())
        return text();
    return m_pictureFirst ? QStringLiteral("[picture]") + Separator + text()
                          : text() + Separator + QStringLiteral("[picture]");
}

int KPMImageCheckBox::titleWidth() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    if (m_picture.isNull())
        return textWidth;
    // The tail indent is negative, hence std::abs. With indent 5, a separator 6 wide and text 50
    // wide: 5 + 18 + 6 + 50 = 79.
    return std::abs(m_headIndent) + std::abs(m_tailIndent) + PictureSide
        + QFontMetrics(font()).horizontalAdvance(Separator) + textWidth;
}

void KPMImageCheckBox::drawTitle(QPainter *painter, const QRect &rect)
{
    if (m_picture.isNull()) {
        KPMCheckBox::drawTitle(painter, rect);
        return;
    }
    // A tail indent of -5 moves the right edge inwards, just as a head indent of 5 moves the left
    // edge.
    const QRect area = rect.adjusted(m_headIndent, 0, m_tailIndent, 0);
    const int separator = QFontMetrics(font()).horizontalAdvance(Separator);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int total = PictureSide + separator + textWidth;
    // With the box on the right the line ends at the area's right edge, so its start is found by
    // subtracting the total width.
    int x = imageOnRight() ? area.right() + 1 - total : area.left();
    const int pictureY = rect.top() + (rect.height() - PictureSide) / 2;
    painter->setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    if (m_pictureFirst) {
        painter->drawPixmap(QRect(x, pictureY, PictureSide, PictureSide), m_picture);
        // x now stands where the text begins, one picture and one separator further on.
        x += PictureSide + separator;
        painter->drawText(
            QRect(x, rect.top(), textWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    } else {
        painter->drawText(
            QRect(x, rect.top(), textWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += textWidth + separator;
        painter->drawPixmap(QRect(x, pictureY, PictureSide, PictureSide), m_picture);
    }
}
