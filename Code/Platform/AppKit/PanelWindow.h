#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPoint>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

// A window without the system frame, for the windows of the update and
// feedback libraries: a title strip of a given height and colour with a thin
// shadow line below it and a close button, moved by dragging the strip.
// Content goes into contentLayout().
class PanelWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PanelWindow(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setTitleBar(int height, const QColor &color, const QColor &shadow, const QColor &titleColor);
    void setBackgroundColor(const QColor &color);
    QVBoxLayout *contentLayout() const { return m_content; }
    QAbstractButton *closeButton() const { return m_close; }

    // Four-state colours (normal, hover, pressed, disabled) as a style for a
    // push button; a list shorter than four repeats its last colour.
    static QString buttonStyle(const QList<QColor> &background, const QList<QColor> &border,
        const QList<QColor> &title, int cornerRadius);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_bar = nullptr;
    QWidget *m_shadow = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_close = nullptr;
    QVBoxLayout *m_content = nullptr;
    bool m_dragging = false;
    QPoint m_offset;
};
