#pragma once

#include "Controls/KPMLayoutConstraint.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/WindowController.h"

#include <QPixmap>
#include <QPointer>
#include <QUrl>

class QFont;

// A modal box whose message holds a clickable part that opens a help page in
// the default browser (the box stays open). One button, "OK".
class QKLinkWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit QKLinkWindowController(QObject *parent = nullptr);
    ~QKLinkWindowController() override;

    // Builds the box, runs it modally and returns when it has closed.
    static void showWindowWithIcon(
        qint64 messageIcon, const QString &normalString, const QString &linkString, const QUrl &url);
    // Fills this box and runs it modally.
    void showWindowWithIconNormalStringLinkStringWithUrl(
        qint64 messageIcon, const QString &normalString, const QString &linkString, const QUrl &url);
    void okButtonAction();

    static QPixmap getMessageDialogIcon(qint64 messageIcon);
    static double getHeightByWidth(const QString &title, const QFont &font, double width);
    qint64 rowForMessageTextField();
    // More than one line: the message starts level with the icon's top;
    // one line stays centred on the icon.
    void updateMessageIconConstraint();

    QKImageView *iconView() const { return m_iconView; }
    KUILinkTextField *showTipLabel() const { return m_showTipLabel; }
    QKColorButton *okButton() const { return m_okButton; }
    KPMConstraintPtr tipTopContrain() const { return m_tipTopContrain; }
    KPMConstraintPtr iconTopContrain() const { return m_iconTopContrain; }

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void fitAndCenter();

    QPointer<KUIView> m_contentView;
    QPointer<QKImageView> m_iconView;
    QPointer<KUILinkTextField> m_showTipLabel;
    QPointer<QKColorButton> m_okButton;
    KPMConstraintPtr m_tipTopContrain;
    KPMConstraintPtr m_iconTopContrain;
    KPMConstraintPtr m_tipHeight;
};
