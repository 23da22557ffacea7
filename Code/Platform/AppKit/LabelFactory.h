#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// How a label made by LabelFactory looks, set in a chain
// (LabelStyle().wordWrap(true).font(f)); what is left unset keeps QLabel's own.
class LabelStyle
{
public:
    LabelStyle &format(Qt::TextFormat format)
    {
        m_format = format;
        return *this;
    }
    LabelStyle &wordWrap(bool on)
    {
        m_wordWrap = on;
        return *this;
    }
    LabelStyle &alignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        return *this;
    }
    LabelStyle &font(const QFont &font)
    {
        m_font = font;
        return *this;
    }
    // The text colour, through the palette.
    LabelStyle &color(const QColor &color)
    {
        m_color = color;
        return *this;
    }
    // The text colour, through a style sheet ("color: …"), for labels whose
    // colour must win over an inherited style sheet.
    LabelStyle &styleSheetColor(const QString &color)
    {
        m_styleSheetColor = color;
        return *this;
    }

private:
    friend struct LabelFactoryAccess;
    Qt::TextFormat m_format = Qt::PlainText;
    bool m_wordWrap = false;
    Qt::Alignment m_alignment = {};
    std::optional<QFont> m_font;
    QColor m_color;
    QString m_styleSheetColor;
};

// The one way the screens make their text labels.
namespace LabelFactory {
QLabel *make(QWidget *parent, const QString &objectName, const LabelStyle &style = LabelStyle());
} // namespace LabelFactory
