#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class QTimer;

// A view that acts as a button: a 14 x 14 icon and a title 5 points after
// it, centred. Looks: normal, hover and loading are shown (disabled colours
// and image are only stored). While loading, the icon is the loading image,
// spinning clockwise once every 1.5 s from 0.2 s after loading began; a
// mouse-down runs the action block only when not loading. It takes the focus
// by Tab, shows the focus ring and runs the block on Space, Return and Enter
// as a mouse-down does.
class LoadButton : public QWidget
{
    Q_OBJECT
public:
    explicit LoadButton(QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    void setLoading(bool loading);

    // Accepted and ignored: they read back 0.
    float padding() const { return 0; }
    void setPadding(float) { }
    float betweenSide() const { return 0; }
    void setBetweenSide(float) { }
    float imageSize() const { return 0; }
    void setImageSize(float) { }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setTitleColor(
        const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading);
    void setBorderColor(
        const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading);
    void setBackgroundColor(
        const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading);
    void setImage(
        const QPixmap &normal, const QPixmap &hover, const QPixmap &disable, const QPixmap &loading);
    void setActionBlock(std::function<void()> block) { m_actionBlock = std::move(block); }

    // The layer's border width and corner radius are the owner's to set.
    void setBorderWidth(double width);
    void setCornerRadius(double radius);

    // What is shown now.
    QPixmap shownImage() const { return m_shownImage; }
    QColor shownTitleColor() const { return m_shownTitle; }
    QColor shownBackgroundColor() const { return m_shownBackground; }
    QColor shownBorderColor() const { return m_shownBorder; }
    bool isSpinning() const;
    double iconAngle() const { return m_angle; }
    QRect iconRect() const;
    QRect titleRect() const;
    // Delay before the spin starts (default 200 ms), for tests.
    void setSpinDelay(int msecs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void show(int look);
    void startSpin();

    bool m_loading = false;
    QString m_title = QStringLiteral("Load Button");
    QColor m_titleColors[4];
    QColor m_borderColors[4];
    QColor m_backgroundColors[4];
    QPixmap m_images[4];
    QPixmap m_shownImage;
    QColor m_shownTitle;
    QColor m_shownBackground;
    QColor m_shownBorder;
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
    double m_angle = 0;
    std::function<void()> m_actionBlock;
    QVariantAnimation *m_spin = nullptr;
    QTimer *m_spinDelay = nullptr;
};
