#pragma once

#include "QKLibrary/VXTableCellView.h"
#include "Foundation/WeakDelegate.h"

#include <QFont>
#include <QObject>
#include <QPointer>

class QKCheckBoxBtn;

class QKBaseTableCellViewDelegate
{
public:
    virtual ~QKBaseTableCellViewDelegate() = default;
    // state: 1 on, 0 off.
    virtual void tableCellViewCheckBoxChanged(QObject *bindObj, qint64 state) = 0;
};

// The cell of the data-type list: a check box that reports with the object
// the cell stands for, and a grey count label at the right (12 points from
// the right edge, vertically centred).
class QKBaseTableCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit QKBaseTableCellView(QWidget *parent = nullptr);

    QKCheckBoxBtn *checkBox() const { return m_checkBox; }
    // The cell's check box; its clicks go to checkBoxClick().
    void setCheckBox(QKCheckBoxBtn *checkBox);
    template <typename T> void setDeletage(T *delegate) { m_deletage.set(delegate); }
    QObject *bindObj() const { return m_bindObj; }
    void setBindObj(QObject *object) { m_bindObj = object; }
    QString numberStr() const { return m_numberStr; }
    void setNumberStr(const QString &text);
    bool hiddenNumber() const { return m_hiddenNumber; }
    void setHiddenNumber(bool hidden);
    QLabel *numberLabel() const { return m_numberLabel; }
    // The font of the count.
    static QFont numberFont();
    // The width a cell with a check box and an icon needs to show a name of
    // nameWidth pixels whole beside a count of numberWidth pixels.
    static int widthToShow(int nameWidth, int numberWidth);

    void checkBoxClick();
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    QPointer<QKCheckBoxBtn> m_checkBox;
    WeakDelegate<QKBaseTableCellViewDelegate> m_deletage;
    QPointer<QObject> m_bindObj;
    QString m_numberStr;
    bool m_hiddenNumber = false;
    QLabel *m_numberLabel = nullptr;
};
