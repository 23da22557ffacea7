#pragma once

#include "AppShared/KPMCommonFunction.h"

#include <QColor>
#include <QStringList>
#include <QUrl>
#include <QWidget>

// A read-only text of the detail panes: always plain text (no markup is
// interpreted, also not in its tool tip), with the search term's highlight,
// word wrapping (line-break mode 0) or one line truncated at the tail (mode
// 4). A value may carry an address that opens when it is clicked; only http,
// https and mailto addresses are ever kept, and they open through Workspace.
class DetailTextField : public QWidget
{
    Q_OBJECT
public:
    explicit DetailTextField(QWidget *parent = nullptr);

    void setAttributedText(const KPMAttributedString &text);
    // Plain text without highlight, word wrapped.
    void setText(const QString &text);
    QString text() const { return m_text.string; }
    const KPMAttributedString &attributedText() const { return m_text; }
    quint64 lineBreakMode() const { return m_text.paragraph.lineBreakMode; }
    void setLineBreakMode(quint64 mode);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The address opened by a click; an address that may not be opened is
    // dropped (link() then is empty).
    void setLink(const QUrl &url);
    QUrl link() const { return m_link; }
    // Colour of a text that opens an address (invalid: the text colour).
    void setLinkColor(const QColor &color);
    QColor linkColor() const { return m_linkColor; }

    // Whether the one-line text is cut at the tail at the present width.
    bool isTruncated() const;

    // The address a scanned text may open: http and https with a host, or
    // mailto; a text without a scheme is taken as an http address. An
    // invalid QUrl for anything else.
    static QUrl openableLink(const QString &text);
    // mailto: for an e-mail address, or an invalid QUrl.
    static QUrl mailLink(const QString &address);
    // Height of a text wrapped as a wrapping field shows it (at word
    // boundaries, or anywhere in a word longer than the line), line breaks
    // kept.
    static int wrappedTextHeight(const QFont &font, const QString &text, int width);
    // The lines of that text as a wrapping field of that width shows them. A
    // word longer than the line breaks after "@" and "/" or before "." where
    // it can, and anywhere only where that is not enough.
    static QStringList wrappedLines(const QFont &font, const QString &text, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void linkActivated(const QUrl &url);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString shownText(int width) const;

    KPMAttributedString m_text;
    QColor m_textColor {QStringLiteral("#111111")};
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QUrl m_link;
    QColor m_linkColor;
};
