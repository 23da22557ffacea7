/*
 * Draws a three-state check box on top of a two-state Qt button. m_state holds the real state, and
 * setState() and nextCheckState() mirror it into Qt's checked flag. Painting picks the image from
 * m_state, places it with boxRect() and hands the remaining width to drawTitle(), which subclasses
 * can replace together with titleWidth().
 */
#include "KPMCheckBox.h"

#include "private/CheckBoxCycle.h"

#include "AppKit/FocusRing.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int BoxSide = 14;
constexpr int BoxGap = 6;
} // namespace

QString KPMCheckBoxCell::imageNameFor(int state, bool enabled)
{
    switch (state) {
    case -1:
        return enabled ? QStringLiteral("CheckBox_Mix") : QStringLiteral("CheckBox_MixUnabled");
    case 1:
        return enabled ? QStringLiteral("CheckBox_On") : QStringLiteral("CheckBox_OnUnabled_2");
    case 0:
        return enabled ? QStringLiteral("CheckBox_Off") : QStringLiteral("CheckBox_OffUnabled");
    default:
        return QString();
    }
}

KPMCheckBox::KPMCheckBox(QWidget *parent)
    : QAbstractButton(parent)
    , m_imageOnRight(Localizable::isArabicLanguage())
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

void KPMCheckBox::setState(int state)
{
    m_state = state;
    // Keeps toggled() from being emitted when the state is set from code.
    const QSignalBlocker block(this);
    // Mixed (-1) counts as checked too; only 0 is unchecked.
    setChecked(state != 0);
    update();
}

void KPMCheckBox::nextCheckState()
{
    // Qt calls this during a click. The blocker ends with this method, so clicked() is still
    // emitted afterwards.
    m_state = nextCheckBoxState(m_state, m_allowsMixed);
    const QSignalBlocker block(this);
    setChecked(m_state != 0);
    update();
}

int KPMCheckBox::titleWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(text());
}

QSize KPMCheckBox::sizeHint() const
{
    const int tw = titleWidth();
    // A title 50 wide gives 14 + 6 + 50 + 2 = 72; without a title the gap goes too, leaving 16.
    return QSize(
        BoxSide + (tw > 0 ? BoxGap + tw : 0) + 2, std::max(BoxSide + 4, QFontMetrics(font()).height() + 4));
}

QRect KPMCheckBox::boxRect() const
{
    const int y = (height() - BoxSide) / 2;
    // One pixel stays free at the outer edge: at width 72 the box starts at 57 on the right, or at
    // 1 on the left.
    return m_imageOnRight ? QRect(width() - BoxSide - 1, y, BoxSide, BoxSide) : QRect(1, y, BoxSide, BoxSide);
}

void KPMCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = boxRect();
    const QString name = KPMCheckBoxCell::imageNameFor(m_state, isEnabled());
    // An unknown state has no image name, so only the title is drawn.
    if (!name.isEmpty())
        painter.drawPixmap(box, ImageStore::pixmap(name, box.size(), devicePixelRatioF()));
    // QRect::right() is the last pixel inside, hence the + 1: a box at 1 ends at 14 and the title
    // starts at 21.
    const QRect title = m_imageOnRight
        ? QRect(0, 0, box.left() - BoxGap, height())
        : QRect(box.right() + 1 + BoxGap, 0, width() - box.right() - 1 - BoxGap, height());
    drawTitle(&painter, title);
    // Round the box and its title.
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, rect(), 3, QColor(), 0, 1.5);
}

void KPMCheckBox::drawTitle(QPainter *painter, const QRect &rect)
{
    painter->setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter->drawText(rect,
        (m_imageOnRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
