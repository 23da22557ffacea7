/*
 * Declares the widget that VXListView pools and shows, with its content, its colours and the index
 * of the item it stands for.
 */
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A cell of VXListView: an image above a text, on a rounded background that
// takes the highlight colour while highlighted. Reused by its identifier.
class VXListViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit VXListViewCell(QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor highlightedColor() const { return m_highlightedColor; }
    void setHighlightedColor(const QColor &color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    qint64 index() const { return m_index; }

    // Clears the per-item state before a pooled cell serves another item. An override that adds
    // its own content should clear it too and call this version, which resets the text, image,
    // highlight and index.
    virtual void prepareForReuse();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The index has a public getter but no setter; friendship lets the list assign it.
    friend class VXListView;
    QString m_reuseIdentifier;
    QString m_text;
    QPixmap m_image;
    QColor m_textColor {Qt::black};
    QColor m_backgroundColor {Qt::white};
    // Invalid by default, and then a highlighted cell keeps its background colour.
    QColor m_highlightedColor;
    double m_cornerRadius = 0;
    bool m_highlighted = false;
    qint64 m_index = -1;
};
