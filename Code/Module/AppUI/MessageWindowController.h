#pragma once

#include "Controls/KPMLayoutConstraint.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/WindowController.h"

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QFont;

// Icon kinds of the message boxes.
enum MessageIcon : qint64 {
    MessageIconQuestion = 0,
    MessageIconExclamation = 1,
    MessageIconSuccess = 2,
    MessageIconError = 3,
};

// The one modal message box: an icon, a message (which may hold links), a
// right button and an optional left button. Answers 1 for the right button,
// 0 for the left one and -1 when the window was closed otherwise (its close
// button, Escape). A box that asks about running work may follow it
// (runModalWhile): it closes itself, answering -2, once the work has ended.
// The window title is accepted and not shown.
class MessageWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit MessageWindowController(QObject *parent = nullptr);
    ~MessageWindowController() override;

    static qint64 showMessage(
        const QString &message, const QString &windowTitle, qint64 messageIcon, const QString &rightButton);
    static qint64 showMessage(const QString &message, const QString &windowTitle, qint64 messageIcon,
        const QString &rightButton, const QString &leftButton);
    // A new box, built and centred but not run; the caller owns it.
    static MessageWindowController *messageBoxWithMessage(
        const QString &message, const QString &windowTitle, qint64 messageIcon, const QString &rightButton);
    static MessageWindowController *messageBoxWithMessage(const QString &message, const QString &windowTitle,
        qint64 messageIcon, const QString &rightButton, const QString &leftButton);
    // A one-button box as a sheet of parentWindow; completion gets the code.
    // The controller deletes itself when the sheet ends.
    static void beginSheetWindowTitleMessageMessageIconRightButtonCompletionHandler(QWidget *parentWindow,
        const QString &windowTitle, const QString &message, qint64 messageIcon, const QString &rightButton,
        std::function<void(qint64 code)> completionHandler);

    // Return and the focus go to the left button instead of the right one:
    // for questions whose right button cannot be undone, the safe answer is
    // the one a stray key press gives.
    static qint64 showMessageWithLeftDefault(const QString &message, const QString &windowTitle,
        qint64 messageIcon, const QString &rightButton, const QString &leftButton);
    void makeLeftButtonDefault();

    // The answer of a box that closed itself because what it asked about
    // ended while it was up; callers read it as "not agreed".
    static constexpr qint64 MessageResultWithdrawn = -2;
    // Runs the box modally while stillApplies answers yes. It is asked before
    // the box shows and then every 200 ms while it is up; once it answers no,
    // the box closes itself and the answer is MessageResultWithdrawn.
    qint64 runModalWhile(std::function<bool()> stillApplies);
    static qint64 showMessageWhile(const QString &message, const QString &windowTitle, qint64 messageIcon,
        const QString &rightButton, const QString &leftButton, std::function<bool()> stillApplies);
    static constexpr int kStillAppliesInterval = 200;

    static QPixmap getMessageDialogIcon(qint64 messageIcon);
    // Height a text needs at width in font (0 for an empty text).
    static double getHeightByWidth(double width, const QString &title, const QFont &font);
    // Lines the message takes at the message field's width (at least 1).
    qint64 rowForMessageTextField();
    // A one-line message is centred on the icon; otherwise the top distance
    // of the window's layout is kept.
    void updateMessageIconConstraint();
    // Widens the right button to its title plus 20 when the title needs more.
    void updateButtonSize();
    void leftButtonClick();
    void rightButtonClick();

    // Outlets (valid once window() has been called).
    QKImageView *messageIconView() const { return m_messageIconView; }
    KUILinkTextField *messageField() const { return m_messageField; }
    // Holds the message field; it scrolls a message taller than
    // kMaxMessageHeight.
    QScrollArea *messageArea() const { return m_messageArea; }
    static constexpr double kMaxMessageHeight = 300;
    QKColorButton *leftButton() const { return m_leftButton; }
    QKColorButton *rightButton() const { return m_rightButton; }
    KPMConstraintPtr topContraint() const { return m_topContraint; }
    KPMConstraintPtr rightWidthContraint() const { return m_rightWidthContraint; }
    KPMConstraintPtr titleHeightConstraint() const { return m_titleHeightConstraint; }

    qint64 resultCode() const { return m_resultCode; }
    void setResultCode(qint64 code) { m_resultCode = code; }
    bool isSheet() const { return m_isSheet; }
    void setIsSheet(bool sheet);
    QWidget *sheetWindow() const { return m_sheetWindow; }
    void setSheetWindow(QWidget *window) { m_sheetWindow = window; }

    // Sizes the window to its message and buttons (each button at least as
    // wide as its title needs) and centres it on the screen.
    void fitAndCenter();

    // The top distance of the message in the window's layout.
    static constexpr double kMessageTop = 24;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void setMessage(const QString &message);
    void buildButtons(const QString &rightButton, const QString &leftButton, bool twoButtons);

    QPointer<KUIView> m_contentView;
    QPointer<QWidget> m_titleArea;
    QPointer<QKImageView> m_messageIconView;
    QPointer<KUILinkTextField> m_messageField;
    QPointer<QScrollArea> m_messageArea;
    QPointer<QKColorButton> m_leftButton;
    QPointer<QKColorButton> m_rightButton;
    KPMConstraintPtr m_topContraint;
    KPMConstraintPtr m_rightWidthContraint;
    KPMConstraintPtr m_leftWidthContraint;
    KPMConstraintPtr m_titleHeightConstraint;
    KPMConstraintPtr m_messageHeight;
    QPointer<QWidget> m_sheetWindow;
    qint64 m_resultCode = -1;
    bool m_isSheet = false;
};
