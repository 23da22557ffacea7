#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// The progress bar of long tasks: a track and a done part, drawn from two
// colours or from two stretchable images, horizontal (type 0) or vertical
// (1 hanging from the top, 2 growing from the bottom), and a small light
// that slides along the done part while startAnimation() runs. The done
// part grows from the right when the locale's language is Arabic.
class VXProgress : public QWidget
{
    Q_OBJECT
public:
    explicit VXProgress(QWidget *parent = nullptr);

    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    qint64 type() const { return m_type; }
    void setType(qint64 type) { m_type = type; }
    float cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(float radius);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor progressColor() const { return m_progressColor; }
    void setProgressColor(const QColor &color) { m_progressColor = color; }
    // Switch image mode on (no redraw).
    void setBackgroundImage(const QPixmap &image);
    void setProgressImage(const QPixmap &image);
    bool isImageMode() const { return m_imageMode; }

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

    // The done part of the last colour-mode draw (where the light shows).
    QRect maskFrame() const { return m_maskFrame; }
    QLabel *lightView() const { return m_light; }
    // Worked out as the next draw does.
    double fraction() const;
    QRect doneRect() const;
    // Cap sizes of the three-part images.
    static int backgroundCap(double length);
    static int progressCap(double imageHeight);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static bool isArabicLocale();
    void drawThreePart(
        QPainter &painter, const QPixmap &image, const QRectF &target, int cap, bool vertical) const;

    double m_progressValue = 0;
    QPixmap m_backgroundImage;
    QPixmap m_progressImage;
    bool m_imageMode = false;
    float m_cornerRadius = 0;
    qint64 m_type = 0;
    double m_minValue = 0;
    double m_maxValue = 1;
    QColor m_backgroundColor {0xAA, 0xAA, 0xAA};
    QColor m_progressColor {0x80, 0x00, 0x80};
    QWidget *m_content = nullptr;
    QLabel *m_light = nullptr;
    QRect m_maskFrame;
    QPropertyAnimation *m_animation = nullptr;
};
