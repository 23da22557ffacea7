/*
 * Lays out a list cell by hand: an optional check box, an optional icon, the name and a
 * right-aligned count. Setting the box, the count or its visibility runs layoutSubviews(), which
 * takes room from both ends and leaves the rest to the name. A click on the box is settled to 0 or
 * 1 and handed to the delegate with the bound object.
 */
#include "QKBaseTableCellView.h"

#include "KPMCustomColor.h"
#include "QKCheckBoxBtn.h"

#include <QApplication>
#include <QFontMetrics>

namespace {
constexpr int kInset = 4;
constexpr int kCheckSize = 14;
constexpr int kIconSize = 16;
constexpr int kGap = 6;
constexpr int kNumberInset = 12;
constexpr int kNumberPad = 2;
} // namespace

QKBaseTableCellView::QKBaseTableCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    m_numberLabel = new QLabel(this);
    m_numberLabel->setTextFormat(Qt::PlainText);
    QPalette palette = m_numberLabel->palette();
    palette.setColor(QPalette::WindowText, KPMCustomColor::getRgbWithHex(QStringLiteral("#999999")));
    m_numberLabel->setPalette(palette);
    m_numberLabel->setFont(numberFont());
    m_numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count spans the cell's full height, so presses on it have to fall through to the cell.
    m_numberLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QKBaseTableCellView::setCheckBox(QKCheckBoxBtn *checkBox)
{
    // Without this a replaced box would still report here, and a box set twice would run
    // checkBoxClick() twice per click.
    if (m_checkBox)
        disconnect(m_checkBox, nullptr, this, nullptr);
    m_checkBox = checkBox;
    if (checkBox) {
        checkBox->setParent(this);
        // The row is reached through its table: Space there clicks the box.
        checkBox->setFocusPolicy(Qt::NoFocus);
        connect(checkBox, &QAbstractButton::clicked, this, &QKBaseTableCellView::checkBoxClick);
    }
    layoutSubviews();
}

void QKBaseTableCellView::setNumberStr(const QString &text)
{
    m_numberStr = text;
    if (m_numberLabel) {
        m_numberLabel->setText(text);
        layoutSubviews();
    }
}

void QKBaseTableCellView::setHiddenNumber(bool hidden)
{
    m_hiddenNumber = hidden;
    if (m_numberLabel) {
        m_numberLabel->setHidden(hidden);
        layoutSubviews();
    }
}

QFont QKBaseTableCellView::numberFont()
{
    QFont font = QApplication::font("QLabel");
    font.setPixelSize(12);
    return font;
}

int QKBaseTableCellView::widthToShow(int nameWidth, int numberWidth)
{
    // Has to follow the sums in layoutSubviews(). A name of 100 and a count of 20 give
    // 4+14+6+16+6+100+6+20+2+12 = 186.
    return kInset + kCheckSize + kGap + kIconSize + kGap + nameWidth + kGap + numberWidth + kNumberPad
        + kNumberInset;
}

void QKBaseTableCellView::checkBoxClick()
{
    if (!m_checkBox)
        return;
    // The box has already moved its own state when clicked() arrives. Mixed (-1) is turned into 1,
    // and setState() then makes the image follow.
    const qint64 state = m_checkBox->state() != 0 ? 1 : 0;
    m_checkBox->setState(state);
    if (auto *d = m_deletage.get())
        d->tableCellViewCheckBoxChanged(m_bindObj, state);
}

void QKBaseTableCellView::prepareForReuse()
{
    VXTableCellView::prepareForReuse();
}

void QKBaseTableCellView::layoutSubviews()
{
    int left = kInset;
    if (m_checkBox) {
        m_checkBox->setGeometry(left, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
        left += kCheckSize + kGap;
    }
    // A hidden count leaves its room to the name.
    int right = width();
    if (m_numberLabel && !m_hiddenNumber) {
        const int w
            = QFontMetrics(m_numberLabel->font()).horizontalAdvance(m_numberLabel->text()) + kNumberPad;
        // In a cell 200 wide a count of 20 gives w = 22 and x = 166, and the name must end at 160.
        m_numberLabel->setGeometry(width() - kNumberInset - w, 0, w, height());
        right = width() - kNumberInset - w - kGap;
    }
    if (hasImageView()) {
        imageView()->setGeometry(left, (height() - kIconSize) / 2, kIconSize, kIconSize);
        left += kIconSize + kGap;
    }
    if (hasTextField())
        textField()->setGeometry(left, 0, std::max(0, right - left), height());
}
