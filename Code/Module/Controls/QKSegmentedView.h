#pragma once

#include "KUIView.h"

#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QMap>
#include <QRect>

class QKSegmentedView;

class QKSegmentedDelegate
{
public:
    virtual ~QKSegmentedDelegate() = default;
    virtual void segmentedViewSelectedSegment(QKSegmentedView *view, qint64 segment) = 0;
};

// One segment's label.
class QKSegmentedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// The rectangle of one segment.
class QKSegmentedLayoutItem
{
public:
    QKSegmentedLayoutItem() = default;
    explicit QKSegmentedLayoutItem(const QRect &rect)
        : itemRect(rect)
    { }
    QRect itemRect;
};

// A row of text segments, one current, with 1-point dividers. Each segment
// is its text's width plus 40 points; the view grows to the right as
// segments are added. A click on a segment tells the delegate, then makes it
// current; the arrow keys and Space do the same for the next segment.
class QKSegmentedView : public KUIView
{
    Q_OBJECT
public:
    explicit QKSegmentedView(QWidget *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setLabel(const QString &text, qint64 segment);
    qint64 currentSegment() const { return m_currentSegment; }
    void setCurrentSegment(qint64 segment);
    QSize getHeightBySize(const QSize &size, const QString &text, const QFont &font) const;
    QMap<qint64, QKSegmentedLabel *> labelArray() const { return m_labelArray; }
    QMap<qint64, QKSegmentedLayoutItem> labelRectArray() const { return m_labelRectArray; }

    static QColor currentTextColor() { return Qt::white; }
    static QColor currentBackgroundColor() { return QColor(22, 149, 247); }
    static QColor otherTextColor() { return QColor(87, 87, 87); }
    static QColor dividerColor() { return QColor(232, 232, 232); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void colour(QKSegmentedLabel *label, bool current) const;
    void choose(qint64 segment);

    WeakDelegate<QKSegmentedDelegate> m_delegate;
    QMap<qint64, QKSegmentedLabel *> m_labelArray;
    QMap<qint64, QKSegmentedLayoutItem> m_labelRectArray;
    qint64 m_currentSegment = 0;
    QFont m_font;
};
