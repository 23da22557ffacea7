#pragma once

#include "AppKit/WindowController.h"

#include <QFont>
#include <QMutex>
#include <QPointer>

#include <functional>

class KUIView;
class QKColorButton;
class QLabel;
class VXProgress;

// A small window with an image, a title, a progress bar with a label under it
// and up to two buttons, shown as a sheet on a parent window or run modally.
// It does no work: its owner fills it in the load block, updates the outlets
// while its work runs, hears the buttons through the click block (with the
// button's tag: right 1, left 0) and decides in the close block whether the
// window may close. A button only shows when the load block gave it a title.
class VXProgressWindowController : public WindowController
{
    Q_OBJECT
public:
    using LoadBlock = std::function<void(VXProgressWindowController *)>;
    using CloseBlock = std::function<bool(VXProgressWindowController *)>;
    using ClickBlock = std::function<void(VXProgressWindowController *, qint64 tag)>;

    static constexpr qint64 RightButtonTag = 1;
    static constexpr qint64 LeftButtonTag = 0;
    // The code a replaced sheet ends with.
    static constexpr int ReplacedSheetCode = -1000;

    explicit VXProgressWindowController(QObject *parent = nullptr);
    ~VXProgressWindowController() override;

    void setWindowDidLoadBlock(LoadBlock block);
    void setWindowWillCloseBlock(CloseBlock block);
    void setButtonDidClickBlock(ClickBlock block);
    bool hasBlocks() const;

    // Ends a sheet the parent already shows, then shows this one there.
    void beginSheet(QWidget *parentWindow, std::function<void(int code)> completionHandler);
    bool isSheet() const { return m_isSheet; }

    // Outlets (the window loads on first use).
    QLabel *imageView();
    QLabel *titleLabel();
    QLabel *progressLabel();
    VXProgress *progressIndicator();
    QKColorButton *rightButton();
    QKColorButton *leftButton();

    void clickButtonAction(QKColorButton *sender);
    // Asked when the window's close control is used.
    bool windowShouldClose();
    static double getHeightByWidth(const QString &title, const QFont &font, double width);
    qint64 rowForMessageTextField();
    void updateTitleLabelConstraint();
    int titleLabelTop() const { return m_titleLabelTop; }
    int titleHeight() const { return m_titleHeight; }

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void layoutContent();

    mutable QMutex m_blockMutex;
    LoadBlock m_windowDidLoadBlock;
    CloseBlock m_windowWillCloseBlock;
    ClickBlock m_buttonDidClickBlock;
    bool m_isSheet = false;
    int m_titleHeight = 28;
    int m_titleLabelTop = 0;
    QPointer<KUIView> m_content;
    QPointer<QLabel> m_imageView;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_progressLabel;
    QPointer<VXProgress> m_progressIndicator;
    QPointer<QKColorButton> m_rightButton;
    QPointer<QKColorButton> m_leftButton;
};
