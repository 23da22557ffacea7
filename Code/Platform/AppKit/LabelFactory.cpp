/*
 * Builds a QLabel from a LabelStyle, touching just the properties the style has set, except the
 * text format, which is applied every time.
 */
#include "LabelFactory.h"

#include <QLabel>

// LabelStyle names this struct as its friend, so its make() can read the private fields; the
// public function merely forwards to it.
struct LabelFactoryAccess
{
    static QLabel *make(QWidget *parent, const QString &objectName, const LabelStyle &style);
};

QLabel *LabelFactory::make(QWidget *parent, const QString &objectName, const LabelStyle &style)
{
    return LabelFactoryAccess::make(parent, objectName, style);
}

QLabel *LabelFactoryAccess::make(QWidget *parent, const QString &objectName, const LabelStyle &style)
{
    auto *label = new QLabel(parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    label->setTextFormat(style.m_format);
    if (style.m_wordWrap)
        label->setWordWrap(true);
    // Zero flags mean that no alignment was chosen.
    if (style.m_alignment)
        label->setAlignment(style.m_alignment);
    if (style.m_font)
        label->setFont(*style.m_font);
    if (style.m_color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.m_color);
        label->setPalette(palette);
    }
    // When both colours are set, the style sheet wins over the palette.
    if (!style.m_styleSheetColor.isEmpty())
        label->setStyleSheet(QStringLiteral("color: %1").arg(style.m_styleSheetColor));
    return label;
}
