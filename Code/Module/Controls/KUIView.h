#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <stdexcept>

// Raised by KUIView setters for invalid arguments; name() tells the kind
// ("NSInvalidArgumentException" or "CornerRadius Error").
class KUIViewError : public std::invalid_argument
{
public:
    KUIViewError(const QString &name, const QString &reason);
    QString name() const { return m_name; }
    QString reason() const { return QString::fromUtf8(what()); }

private:
    QString m_name;
};

// A view that fills a rounded rectangle and optionally strokes a border. Base
// of panels, list containers, rows and dialog backgrounds.
class KUIView : public QWidget
{
    Q_OBJECT
public:
    explicit KUIView(QWidget *parent = nullptr);

    QSizeF cornerRadius() const { return m_cornerRadius; }
    // Negative radii raise KUIViewError named "CornerRadius Error".
    void setCornerRadius(const QSizeF &radius);

    QColor backGroundColor() const { return m_backGroundColor; }
    void setBackGroundColor(const QColor &color);

    // Kept for callers that switch layer drawing; painting is the same either way.
    bool useCoreLayer() const { return m_useCoreLayer; }
    void setUseCoreLayer(bool use);

    double borderWidth() const { return m_borderWidth; }
    // A negative width raises KUIViewError; 0 means no border.
    void setBorderWidth(double width);

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_cornerRadius {0, 0};
    QColor m_backGroundColor {Qt::white};
    bool m_useCoreLayer = false;
    double m_borderWidth = 0;
    QColor m_borderColor {Qt::white};
};
