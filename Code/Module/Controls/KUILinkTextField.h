#pragma once

#include "AttributedString.h"

#include <QHash>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QTextDocument;

// A read-only, unselectable text field showing styled text in which some runs
// act as links: the pointer becomes a pointing hand over them and a click
// opens an address or runs the owner's block.
//
// Own-link model (default): every run carrying a text colour is a link run;
// a click on one runs `actionBlock` when set, otherwise opens the address
// recorded for that run's start position (key "<start>l"). Standard model
// (useDefaultLinkAttribute): runs carrying the link attribute are links and a
// click opens their address.
//
// Keyboard: a field with something to act on (a block, or a link with an
// address) takes the focus by Tab, shows the focus ring, and Return, Enter
// or Space acts as a click on its first link. A field the owner gave a focus
// policy other than Qt::NoFocus or Qt::TabFocus keeps it.
class KUILinkTextField : public QWidget
{
    Q_OBJECT
public:
    struct LinkRecord
    {
        TextRange range;
        QVariant url; // the colour (own links) or the address (standard links)
        QRectF rect; // one line's part of the run, in widget coordinates
    };

    explicit KUILinkTextField(QWidget *parent = nullptr);
    ~KUILinkTextField() override;

    bool useDefaultLinkAttribute() const { return m_useDefaultLinkAttribute; }
    void setUseDefaultLinkAttribute(bool use);
    std::function<void()> actionBlock() const { return m_actionBlock; }
    void setActionBlock(std::function<void()> block);
    QHash<QString, QUrl> &urlDictionay() { return m_urlDictionay; }
    static QString linkKey(qint64 location) { return QString::number(location) + QLatin1Char('l'); }

    // Shows the styled text as it is.
    void drawActionAttributedTextField(const AttributedString &text);
    // Styles the first occurrence of linkString (font when given, single
    // underline, text colour, underline colour when valid), records url under
    // its start position and shows the text.
    void drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(AttributedString text,
        const QString &linkString, const QColor &textColor, const QColor &underlineColor,
        const std::optional<QFont> &font, const QUrl &url);
    // The same styling; block becomes `actionBlock`.
    void drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(AttributedString text,
        const QString &linkString, const QColor &textColor, const QColor &underlineColor,
        const std::optional<QFont> &font, std::function<void()> block);
    // Plain text whose first occurrence of linkString gets the standard link
    // attribute with url, single underline and the system link blue.
    void drawLinkTextField(const QString &text, const QString &linkString, const QUrl &url);

    AttributedString attributedStringValue() const { return m_text; }
    QString stringValue() const { return m_text.string(); }
    // Plain text in the field's text colour.
    void setStringValue(const QString &text);

    // Colour of text runs without their own colour.
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The link records of the text as laid out now, in order; one per line
    // part of each run. The hand cursor shows over these rectangles.
    QList<LinkRecord> linkRecords() const;
    // The character under a point, or -1 when the point is on no character.
    qint64 characterIndexAt(const QPointF &point) const;
    // The field has something the keyboard can act on: a block, or a link
    // with an address.
    bool hasKeyboardLink() const;
    // Acts as a click on the first link does (the block, else the first
    // link's address); false when there is nothing to act on.
    bool activateFirstLink();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showText(const AttributedString &text);
    void rebuildDocument();
    void layoutDocument(double width) const;
    void updateCursor(const QPointF &point);
    void updateFocusPolicy();
    QUrl addressOf(const LinkRecord &record) const;
    QPointF textOrigin() const;
    static TextRange styleLink(AttributedString &text, const QString &linkString, const QColor &textColor,
        const QColor &underlineColor, const std::optional<QFont> &font);

    AttributedString m_text;
    bool m_useDefaultLinkAttribute = false;
    std::function<void()> m_actionBlock;
    QHash<QString, QUrl> m_urlDictionay;
    QColor m_textColor;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    std::unique_ptr<QTextDocument> m_document;
};
