#pragma once

// What the repair module's screenshot tool shares: waiting on a condition,
// and saving the window with or without a dialog over it.

#include "WindowWatch.h"

#include "Controls/QKColorButton.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QWidget>

#include <functional>

inline bool waitFor(const std::function<bool()> &condition, int msecs = 20000)
{
    QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The window with a dialog drawn over it, centred, as a sheet or alert shows.
inline QImage withDialog(QWidget *window, QWidget *dialog, bool sheet)
{
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 60));
    const QPixmap shot = dialog->grab();
    const QPoint at((window->width() - shot.width()) / 2, sheet ? 0 : (window->height() - shot.height()) / 2);
    painter.drawPixmap(at, shot);
    return image;
}

class Shooter
{
public:
    Shooter(QString dir, QWidget *window)
        : m_dir(std::move(dir))
        , m_window(window)
    { }
    void shot(const QString &name)
    {
        QApplication::processEvents();
        m_ok = m_window->grab().save(m_dir + QLatin1Char('/') + name) && m_ok;
    }
    // Shoots the next modal dialog over the window, then presses its button.
    void modal(const QString &name, const char *button)
    {
        whenModal([this, name, button](QWidget *modal) {
            QApplication::processEvents();
            m_ok = withDialog(m_window, modal, false).save(m_dir + QLatin1Char('/') + name) && m_ok;
            if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
                b->click();
            else
                modal->close();
        });
    }
    void image(const QString &name, const QImage &image)
    {
        m_ok = image.save(m_dir + QLatin1Char('/') + name) && m_ok;
    }
    bool ok() const { return m_ok; }

private:
    QString m_dir;
    QWidget *m_window;
    bool m_ok = true;
};
