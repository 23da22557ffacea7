#pragma once

#include <QColor>
#include <QWidget>

// A ring that fills with the progress (0..1); below 0 it turns as a
// spinner for work of unknown length.
class VXFCircleProgress : public QWidget
{
    Q_OBJECT
public:
    explicit VXFCircleProgress(QWidget *parent = nullptr);

    void setColors(const QColor &background, const QColor &progress);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_background = QColor(230, 230, 230);
    QColor m_color = QColor(22, 149, 247);
    double m_progress = -1;
    int m_angle = 0;
    int m_timer = 0;
};
