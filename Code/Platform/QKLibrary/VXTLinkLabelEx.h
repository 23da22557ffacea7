#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QVariantMap>

#include <functional>

// The link attribute: a span carrying it opens its address when clicked.
inline const char *const VXTUrlAttributeName = "VXTUrlAttributeName";

// A label of plain text with link spans. A span with an address opens it
// when clicked (http, https and mailto only); a span without one runs the
// label's action block. The text is shown as plain text whatever it holds.
// A label with link spans takes the focus by Tab, shows the focus ring, and
// Return, Enter or Space act as a click on its first span.
class VXTLinkLabelEx : public QLabel
{
    Q_OBJECT
public:
    struct Span
    {
        int start = 0;
        int length = 0;
        QString url; // VXTUrlAttributeName; empty: the action block
        QColor color; // invalid: the label's text colour
        bool underline = false;
        QColor underlineColor;
        std::optional<QFont> font;
    };

    explicit VXTLinkLabelEx(QWidget *parent = nullptr);

    // Text colour and font of the parts that are not links.
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setAttributedText(const QString &text, const QList<Span> &spans);
    QString plainText() const { return m_text; }
    QList<Span> spans() const { return m_spans; }
    void setActionBlock(std::function<void()> block) { m_action = std::move(block); }

    // title: the whole text; linkItems: maps with "Link" (the text of the
    // link inside the title; its first occurrence), "URL", "Color",
    // "UnderStyle" (0 none, 1 single), "UnderColor", "Font". alignment:
    // 0 left, 1 right, 2 centre, 4 natural.
    static void setupLinkLabel(VXTLinkLabelEx *label, const QString &title, const QColor &titleColor,
        const QFont &titleFont, const QVariantList &linkItems, int alignment,
        std::function<void()> actionBlock);

    // The span at a point, -1 when none (for tests and the cursor).
    int spanAt(const QPoint &point) const;
    // Where a character is drawn (label coordinates).
    QRect characterRect(int position) const;

Q_SIGNALS:
    // Emitted for every link span clicked, with its address (empty for the
    // action span).
    void linkClicked(const QString &url);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void activate(int span);

    QString m_text;
    QList<Span> m_spans;
    QColor m_textColor {0x55, 0x57, 0x5A};
    std::function<void()> m_action;
};
