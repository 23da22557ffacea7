#pragma once

#include "AppShared/KPMCommonFunction.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

// A one-line label of the result lists: always plain text (nothing of the
// text is read as markup), the search term drawn on its highlight colour, and
// the tail truncated with an ellipsis when the text is wider than the label.
// text() answers the whole text.
class RightHighlightLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RightHighlightLabel(QWidget *parent = nullptr);

    // Plain text without highlight.
    void setPlainText(const QString &text);
    void setAttributedText(const KPMAttributedString &text);
    const KPMAttributedString &attributedText() const { return m_text; }
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_color; }
    // The text as drawn now (truncated when it does not fit).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KPMAttributedString m_text;
    QColor m_color;
};

// The picture of a list cell: scaled to fill its bounds, optionally clipped
// to a circle.
class RightCellImageView : public QWidget
{
    Q_OBJECT
public:
    explicit RightCellImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    // The name of the image shown, when it came from the image store.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString &name);
    bool isCircular() const { return m_circular; }
    void setCircular(bool circular);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_imageName;
    bool m_circular = false;
};
