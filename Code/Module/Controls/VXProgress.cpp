/*
 * Paints a progress bar from two colours or from two images cut in three, and slides a light
 * across it. paintEvent turns the value and range into a rectangle through fraction and doneRect,
 * then fills it or draws the image into it. In colour mode the rectangle also masks the child
 * widget that holds the light, so the light shows only over the done part. The animation moves the
 * light independently of the value.
 */
#include "VXProgress.h"

#include "AppKit/ImageStore.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <cmath>

VXProgress::VXProgress(QWidget *parent)
    : QWidget(parent)
{
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content->setGeometry(rect());
    m_light = new QLabel(m_content);
    m_light->setGeometry(0, 0, 33, 8);
    m_light->setPixmap(ImageStore::pixmap(QStringLiteral("bar_light1"), QSize(33, 8)));
    m_light->setScaledContents(true);
    // The light shows only when both are visible: startAnimation shows the label, and a
    // colour-mode paint with a non-empty done part shows its holder.
    m_light->hide();
    m_maskFrame = QRect(0, 0, 0, height());
    m_content->hide();
}

bool VXProgress::isArabicLocale()
{
    return QLocale().name().startsWith(QLatin1String("ar"));
}

void VXProgress::setProgressValue(double value)
{
    m_progressValue = value;
    update();
}

void VXProgress::setCornerRadius(float radius)
{
    m_cornerRadius = radius;
    update();
}

void VXProgress::setBackgroundImage(const QPixmap &image)
{
    m_backgroundImage = image;
    // Nothing switches image mode off again. A null pixmap turns it on too, and drawThreePart then
    // draws nothing for it.
    m_imageMode = true;
}

void VXProgress::setProgressImage(const QPixmap &image)
{
    m_progressImage = image;
    m_imageMode = true;
}

double VXProgress::fraction() const
{
    const double span = m_maxValue - m_minValue;
    // An empty range gives 0 instead of dividing by zero. The result is not clamped: value 3 in
    // the range 0 to 2 gives 1.5.
    return span != 0 ? (m_progressValue - m_minValue) / span : 0;
}

QRect VXProgress::doneRect() const
{
    const double f = fraction();
    const int W = width();
    const int H = height();
    if (m_imageMode) {
        if (m_type == 0)
            return QRect(0, 0, int(f * W), H);
        // Anchored to the bottom edge: height 100 and fraction 0.3 give y 70 and height 30.
        if (m_type == 1)
            return QRect(0, H - int(f * H), W, int(f * H));
        return QRect(0, 0, W, int(f * H));
    }
    const int w = m_type == 0 ? int(std::floor(f * W)) : W;
    return isArabicLocale() ? QRect(W - w, 0, w, H) : QRect(0, 0, w, H);
}

// The cap's share of the length drops in steps: 99 gives 50, 100 gives 20, 200 gives 25.
int VXProgress::backgroundCap(double d)
{
    if (d < 100)
        return int(std::ceil(d * 0.5));
    if (d < 200)
        return int(std::ceil(d / 5));
    return int(std::ceil(d * 0.125));
}

int VXProgress::progressCap(double ih)
{
    // A height of 8 gives 3; above 27 the cap stays at 10.
    return int(std::min(std::ceil(ih / 3), 10.0));
}

void VXProgress::drawThreePart(
    QPainter &painter, const QPixmap &image, const QRectF &target, int cap, bool vertical) const
{
    if (image.isNull() || target.isEmpty())
        return;
    const qreal r = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize();
    // Source rectangles are in the pixmap's own pixels, so logical sizes are scaled: at ratio 2 a
    // cap of 10 reads 20 pixels.
    auto src = [r](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * r, y * r, w * r, h * r); };
    if (!vertical) {
        // Caps shrink to half of a short target so they don't overlap: cap 10 on width 12 draws
        // two caps of 6 and no middle.
        const qreal c = std::min<qreal>(cap, target.width() / 2);
        painter.drawPixmap(
            QRectF(target.left(), target.top(), c, target.height()), image, src(0, 0, cap, size.height()));
        painter.drawPixmap(QRectF(target.left() + c, target.top(), target.width() - 2 * c, target.height()),
            image, src(size.width() * 0.5, 0, 1, size.height()));
        painter.drawPixmap(QRectF(target.right() - c, target.top(), c, target.height()), image,
            src(size.width() - cap, 0, cap, size.height()));
    } else {
        // The design's pieces are bottom-up; on screen the start piece is the top.
        const qreal c = std::min<qreal>(cap, target.height() / 2);
        painter.drawPixmap(
            QRectF(target.left(), target.top(), target.width(), c), image, src(0, 0, size.width(), cap));
        painter.drawPixmap(QRectF(target.left(), target.top() + c, target.width(), target.height() - 2 * c),
            image, src(0, size.height() * 0.5, size.width(), 1));
        painter.drawPixmap(QRectF(target.left(), target.bottom() - c, target.width(), c), image,
            src(0, size.height() - cap, size.width(), cap));
    }
}

void VXProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    if (!m_imageMode) {
        painter.fillRect(rect(), m_backgroundColor);
        m_maskFrame = doneRect();
        painter.fillRect(m_maskFrame, m_progressColor);
        // An empty mask would mean none: with nothing done, nothing of the light shows.
        m_content->setVisible(!m_maskFrame.isEmpty());
        if (!m_maskFrame.isEmpty())
            m_content->setMask(QRegion(m_maskFrame));
        return;
    }
    const bool vertical = m_type != 0;
    const QSizeF bg = m_backgroundImage.deviceIndependentSize();
    drawThreePart(painter, m_backgroundImage, QRectF(rect()),
        backgroundCap(vertical ? bg.height() : bg.width()), vertical);
    const QSizeF pg = m_progressImage.deviceIndependentSize();
    drawThreePart(painter, m_progressImage, QRectF(doneRect()), progressCap(pg.height()), vertical);
}

void VXProgress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
}

void VXProgress::startAnimation()
{
    m_light->show();
    if (!m_animation) {
        m_animation = new QPropertyAnimation(m_light, "pos", this);
        m_animation->setDuration(3000);
        m_animation->setLoopCount(-1);
    }
    // The end points below are taken from the current size, so a resize during a run takes effect
    // only at the next startAnimation.
    m_animation->stop();
    const int y = (height() - m_light->height()) / 2;
    // The design moves the light's centre from -16 to the width.
    const int half = m_light->width() / 2;
    if (isArabicLocale()) {
        m_animation->setStartValue(QPoint(width() + 16 - half, y));
        m_animation->setEndValue(QPoint(-half, y));
    } else {
        // pos is the light's left edge, hence the half: width 200 and half 16 run it from -32 to
        // 184, the centre from -16 to 200.
        m_animation->setStartValue(QPoint(-16 - half, y));
        m_animation->setEndValue(QPoint(width() - half, y));
    }
    m_animation->start();
}

void VXProgress::stopAnimation()
{
    if (m_animation)
        m_animation->stop();
    m_light->move(0, m_light->y());
}

bool VXProgress::isAnimating() const
{
    // The animation is null until the first startAnimation, which counts as not running.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}
