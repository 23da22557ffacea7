#pragma once

#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/WindowController.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>

// A modal box with an icon, a plain message and up to three buttons, the
// first rightmost. The default button is filled, the others outlined; each
// is widened to its title plus 20 when it needs more room. Answers the index
// of the button pressed, or -1 when the window was closed otherwise.
class QKTipWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit QKTipWindowController(QObject *parent = nullptr);
    ~QKTipWindowController() override;

    // defaultButtonIndex: 0 when 0 or not below the number of titles.
    static qint64 showWithIcon(qint64 messageIcon, const QString &message, const QStringList &buttonTitleArr,
        qint64 defaultButtonIndex);

    void setup(qint64 messageIcon, const QString &message, const QStringList &buttonTitleArr,
        qint64 defaultButtonIndex);
    QList<QKColorButton *> buttons() const;
    QLabel *messageLabel() const { return m_message; }

protected:
    QDialog *loadWindow() override;

private:
    QPointer<KUIView> m_contentView;
    QPointer<QKImageView> m_icon;
    QPointer<QLabel> m_message;
    QList<QPointer<QKColorButton>> m_buttons;
};
