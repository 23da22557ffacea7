#include "QKBaseTableCellView.h"

#include "KPMCustomColor.h"
#include "QKCheckBoxBtn.h"

#include <QFontMetrics>

QKBaseTableCellView::QKBaseTableCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    m_numberLabel = new QLabel(this);
    m_numberLabel->setTextFormat(Qt::PlainText);
    QPalette palette = m_numberLabel->palette();
    palette.setColor(QPalette::WindowText, KPMCustomColor::getRgbWithHex(QStringLiteral("#999999")));
    m_numberLabel->setPalette(palette);
    QFont f = m_numberLabel->font();
    f.setPixelSize(12);
    m_numberLabel->setFont(f);
    m_numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_numberLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QKBaseTableCellView::setCheckBox(QKCheckBoxBtn *checkBox)
{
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
    if (m_numberLabel)
        m_numberLabel->setHidden(hidden);
}

void QKBaseTableCellView::checkBoxClick()
{
    if (!m_checkBox)
        return;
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
    int left = 4;
    if (m_checkBox) {
        m_checkBox->setGeometry(left, (height() - 14) / 2, 14, 14);
        left += 14 + 6;
    }
    int right = width();
    if (m_numberLabel) {
        const int w = QFontMetrics(m_numberLabel->font()).horizontalAdvance(m_numberLabel->text()) + 2;
        m_numberLabel->setGeometry(width() - 12 - w, 0, w, height());
        right = width() - 12 - w - 6;
    }
    if (hasImageView()) {
        imageView()->setGeometry(left, (height() - 16) / 2, 16, 16);
        left += 16 + 6;
    }
    if (hasTextField())
        textField()->setGeometry(left, 0, std::max(0, right - left), height());
}
