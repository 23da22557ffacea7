#pragma once

#include <QLabel>
#include <QWidget>

// The base of table cells: a text field and an image view, both optional
// (made on first use, laid out by the subclass or left where the owner puts
// them). Reused by its identifier: the table calls prepareForReuse() before
// handing a pooled cell out again.
class VXTableCellView : public QWidget
{
    Q_OBJECT
public:
    enum class BackgroundStyle { Normal, Emphasized };

    explicit VXTableCellView(QWidget *parent = nullptr);

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    // A plain-text label filling the cell (inset 4 points, or after the
    // image view when that exists).
    QLabel *textField();
    bool hasTextField() const { return m_textField != nullptr; }
    // A 16 x 16 picture at the leading edge, vertically centred.
    QLabel *imageView();
    bool hasImageView() const { return m_imageView != nullptr; }

    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(BackgroundStyle style) { m_backgroundStyle = style; }

    virtual void prepareForReuse();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Places the text field and image view; subclasses with their own layout
    // override it.
    virtual void layoutSubviews();

private:
    QString m_identifier;
    QLabel *m_textField = nullptr;
    QLabel *m_imageView = nullptr;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Normal;
};
