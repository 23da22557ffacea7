// The drawing share of GlobalFunction: button looks, fonts, styled text,
// filled images, the endless rotation, and date and duration texts. It lives
// in the UI library because the button looks style the control library's
// QKColorButton.

#include "GlobalFunction.h"

#include "FontManager.h"

#include "Controls/AttributedString.h"
#include "Controls/KPMCustomColor.h"
#include "Controls/QKColorButton.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>
#include <QtMath>

#include <cmath>

namespace {

// Object name given to the running animation. addAnimation and removeAnimation find it by this
// name among the view's direct children, so both must use the same text.
const char *const kAnimationKey = "AnimationKey";
// Dynamic property holding a label's upright pixmap while it turns. removeAnimation restores the
// picture from it.
const char *const kLabelSourcePixmap = "kpm_rotationSourcePixmap";

QColor theme()
{
    return KPMCustomColor::getRgbWithRed(22, 149, 247);
}

// Turns a plain label's pixmap: the label has no rotation of its own.
void rotateLabel(QLabel *label, double radians)
{
    // Each frame starts from the saved upright picture, not the one on show, so resampling losses
    // do not add up from frame to frame.
    const QPixmap source = label->property(kLabelSourcePixmap).value<QPixmap>();
    if (source.isNull())
        return;
    QPixmap turned(source.size());
    // With the ratio set before painting starts, the painter works in logical units: a 64 x 64
    // pixel picture at ratio 2 measures 32 x 32 here, with its centre at (16, 16).
    turned.setDevicePixelRatio(source.devicePixelRatio());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF logical = QSizeF(source.size()) / source.devicePixelRatio();
    painter.translate(logical.width() / 2, logical.height() / 2);
    // QPainter turns clockwise for positive degrees, while the animation runs towards -2 pi for
    // clockwise, so the sign is flipped: -pi/2 becomes +90 degrees.
    painter.rotate(-qRadiansToDegrees(radians));
    painter.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), source);
    painter.end();
    label->setPixmap(turned);
}

} // namespace

void GlobalFunction::setDefaultColorBtn(QKColorButton *button)
{
    if (!button)
        return;
    button->setHasBorder(false);
    button->setNormalFillColor(theme());
    button->setUnEnabledFillColor(KPMCustomColor::getRgbWithRed(221, 221, 221));
    button->setHighlightFillColor(KPMCustomColor::getRgbWithRed(8, 130, 224));
    button->setNormalTitleColor(KPMCustomColor::getRgbWithRed(255, 255, 255));
    button->setUnEnabledTitleColor(Qt::white);
    button->setHighlightTitleColor(Qt::white);
    button->setTitleFont(getFontWithSize(14, 2));
    button->update();
}

// While highlighted, the button takes the theme fill and a white title; when disabled it has the
// same grey fill and white title as the filled look.
void GlobalFunction::setBorderColorBtn(QKColorButton *button)
{
    if (!button)
        return;
    button->setHasBorder(true);
    button->setNormalBorderColor(theme());
    button->setUnEnableBorderColor(KPMCustomColor::getRgbWithRed(221, 221, 221));
    button->setHightlightBorderColor(theme());
    button->setNormalFillColor(Qt::white);
    button->setUnEnabledFillColor(KPMCustomColor::getRgbWithRed(221, 221, 221));
    button->setHighlightFillColor(theme());
    button->setNormalTitleColor(theme());
    button->setUnEnabledTitleColor(Qt::white);
    button->setHighlightTitleColor(Qt::white);
    button->setTitleFont(getFontWithSize(14, 2));
    button->update();
}

QFont GlobalFunction::getFontWithSize(float size, qint64 traitMask)
{
    return FontManager::fontWithSize(size, traitMask);
}

AttributedString GlobalFunction::attributedStringWith(const QString &text, const std::optional<QFont> &font,
    const std::optional<QColor> &color, TextRange range)
{
    AttributedString result(text);
    // An unset font or colour is skipped, so the text keeps whatever it was constructed with for
    // that attribute.
    if (font)
        result.setFont(*font, range);
    if (color)
        result.setForegroundColor(*color, range);
    return result;
}

QImage GlobalFunction::resizeImage(const QImage &image, const QSizeF &size)
{
    if (image.isNull())
        return {};
    const int targetWidth = int(std::lround(size.width()));
    const int targetHeight = int(std::lround(size.height()));
    // Checked after rounding: a side of 0.4 becomes 0 pixels and gives a null image.
    if (targetWidth <= 0 || targetHeight <= 0)
        return {};
    QImage result(targetWidth, targetHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    const double sw = image.width();
    const double sh = image.height();
    const float heightRatio = float(size.height() / sh);
    const float widthRatio = float(size.width() / sw);
    QRectF part;
    // The larger ratio is the scale that covers the target, so the other direction is cropped. For
    // a 200 x 100 source and a 50 x 50 target the ratios are 0.5 (height) and 0.25 (width): cw =
    // 50 / 0.5 = 100, and the part is the middle 100 columns, from x = 50, at full height.
    if (heightRatio >= widthRatio) {
        const double cw = std::floor(size.width() / heightRatio);
        part = QRectF(std::floor((sw - cw) / 2), 0, cw, sh);
    } else {
        const double ch = std::floor(size.height() / widthRatio);
        part = QRectF(0, std::floor((sh - ch) / 2), sw, ch);
    }
    QPainter painter(&result);
    // Source mode writes the picture's pixels with their alpha instead of blending them over the
    // canvas.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(0, 0, targetWidth, targetHeight), image, part);
    return result;
}

QVariantAnimation *GlobalFunction::rotationAnimation(bool clockWise)
{
    auto *animation = new QVariantAnimation;
    animation->setStartValue(0.0);
    // Both ends are doubles, so the values in between are doubles too. A full turn ends at the
    // angle where it began, so the endless loop shows no jump.
    animation->setEndValue(clockWise ? -2 * M_PI : 2 * M_PI);
    animation->setDuration(1000);
    animation->setLoopCount(-1);
    return animation;
}

void GlobalFunction::addAnimation(QWidget *view, bool clockWise)
{
    if (!view)
        return;
    view->setHidden(false);
    // Only direct children are searched, so an animation belonging to a nested view is left alone.
    // The old one goes first, or two animations would drive the same view.
    if (auto *old = view->findChild<QVariantAnimation *>(
            QString::fromLatin1(kAnimationKey), Qt::FindDirectChildrenOnly)) {
        old->stop();
        delete old;
    }
    QVariantAnimation *animation = rotationAnimation(clockWise);
    // The view becomes the owner, so the animation is destroyed along with it.
    animation->setParent(view);
    animation->setObjectName(QString::fromLatin1(kAnimationKey));
    QPointer<QWidget> target = view;
    if (auto *label = qobject_cast<QLabel *>(view);
        label && view->metaObject()->indexOfProperty("rotationZ") < 0) {
        // Saved only once: on a second call the label may be showing a half-turned frame, and
        // saving that would make the tilt its upright position.
        if (!label->property(kLabelSourcePixmap).isValid())
            label->setProperty(kLabelSourcePixmap, label->pixmap());
        QObject::connect(animation, &QVariantAnimation::valueChanged, label,
            [label](const QVariant &value) { rotateLabel(label, value.toDouble()); });
    } else {
        QObject::connect(animation, &QVariantAnimation::valueChanged, view, [target](const QVariant &value) {
            if (target)
                target->setProperty("rotationZ", value.toDouble());
        });
    }
    animation->start();
}

void GlobalFunction::removeAnimation(QWidget *view)
{
    if (!view)
        return;
    if (auto *animation = view->findChild<QVariantAnimation *>(
            QString::fromLatin1(kAnimationKey), Qt::FindDirectChildrenOnly)) {
        animation->stop();
        delete animation;
    }
    // Without its animation the view stands upright again.
    if (auto *label = qobject_cast<QLabel *>(view); label && label->property(kLabelSourcePixmap).isValid()) {
        // Puts back the upright picture, whatever angle the last frame had.
        label->setPixmap(label->property(kLabelSourcePixmap).value<QPixmap>());
        // Setting an invalid QVariant removes the dynamic property, so the next addAnimation saves
        // the pixmap the label has then.
        label->setProperty(kLabelSourcePixmap, QVariant());
    } else if (view->metaObject()->indexOfProperty("rotationZ") >= 0) {
        view->setProperty("rotationZ", 0.0);
    }
    view->setHidden(true);
}

QString GlobalFunction::displayYMDDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The day is taken after conversion to local time: 23:30 UTC already shows the next day where
    // the clock is one hour ahead.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString GlobalFunction::formattedDurationTime(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("00:00");
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = (seconds % 3600) % 60;
    // Two is the least width, not a limit: 3725 seconds gives "01:02:05", 59 gives "00:59", and
    // 100 hours gives "100:00:00".
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h != 0)
        return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}
