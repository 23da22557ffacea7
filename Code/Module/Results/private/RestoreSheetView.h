/*
 * Builds the dialog that the restore sheets share and formats the text for its progress line.
 * build() creates the widgets and hands them back through Parts, so that a caller can later update
 * the line and the bar and connect the button. The title label reads its text as rich text, so
 * what goes into it should come from percentLine() or plainLine(), which escape it.
 */
#pragma once

// The look the restore sheets share: a white panel with the progress line,
// the bar and one button, and the line's text with its figure in the theme
// colour.

#include "ColorManager.h"
#include "GlobalFunction.h"
#include "KUIView.h"
#include "Localizable.h"
#include "ObjCFormat.h"
#include "QKColorButton.h"
#include "VXProgress.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace RestoreSheetView {

// Plain pointers into the widget tree: bgView is a child of the dialog and the other three are
// children of bgView. They dangle once the dialog is deleted.
struct Parts
{
    KUIView *bgView = nullptr;
    QLabel *lblTitle = nullptr;
    VXProgress *progress = nullptr;
    QKColorButton *cancelBtn = nullptr;
};

// The dialog is created without a parent, so the caller has to delete it. parts must not be null,
// as it is written to without a check.
inline QDialog *build(const QString &objectName, Parts *parts)
{
    auto *dialog = new QDialog;
    dialog->setObjectName(objectName);
    dialog->setFixedSize(480, 170);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    parts->bgView = new KUIView(dialog);
    parts->bgView->setObjectName(QStringLiteral("bgView"));
    parts->bgView->setBackGroundColor(Qt::white);
    outer->addWidget(parts->bgView);
    auto *layout = new QVBoxLayout(parts->bgView);
    layout->setContentsMargins(30, 28, 30, 20);
    layout->setSpacing(14);
    parts->lblTitle = new QLabel(parts->bgView);
    parts->lblTitle->setObjectName(QStringLiteral("lblTitle"));
    parts->lblTitle->setTextFormat(Qt::RichText);
    parts->lblTitle->setWordWrap(true);
    parts->lblTitle->setFont(GlobalFunction::getFontWithSize(14, 2));
    parts->lblTitle->setFocusPolicy(Qt::StrongFocus);
    parts->progress = new VXProgress(parts->bgView);
    parts->progress->setObjectName(QStringLiteral("progress"));
    parts->progress->setFixedHeight(8);
    parts->progress->setBackgroundColor(ColorManager::progressBackgroundColor());
    parts->progress->setProgressColor(ColorManager::themeColor());
    // Half of the fixed height of 8, which makes the ends of the bar fully round.
    parts->progress->setCornerRadius(4);
    parts->progress->setMinValue(0);
    parts->progress->setMaxValue(100);
    parts->cancelBtn = new QKColorButton(parts->bgView);
    parts->cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    GlobalFunction::setDefaultColorBtn(parts->cancelBtn);
    parts->cancelBtn->setText(NSLocalizedString(QStringLiteral("Cancel")));
    parts->cancelBtn->setFixedSize(120, 34);
    layout->addWidget(parts->lblTitle);
    layout->addWidget(parts->progress);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(parts->cancelBtn);
    layout->addLayout(buttons);
    return dialog;
}

// A localized format of one "%@" and one number part (numberPart, e.g.
// "%.1f%%") as rich text: label escaped, the number in the theme colour.
inline QString percentLine(const QString &format, const QString &numberPart, const QString &label, const QString &number)
{
    // Splits the format around the number so that only the number gets the colour. With "%@:
    // %.1f%% done", label "A&B" and number "42.0%", before is "%@: " and after is " done"; the
    // ampersand is escaped once the label is in. Both halves are given the label, since a
    // translation may put "%@" on either side. If numberPart is not found, the whole format comes
    // first and the number is appended to it.
    const int at = format.indexOf(numberPart);
    const QString before = at < 0 ? format : format.left(at);
    const QString after = at < 0 ? QString() : format.mid(at + numberPart.size());
    return formatObjC(before, {label}).toHtmlEscaped()
        + QStringLiteral("<span style=\"color:%1\">%2</span>").arg(ColorManager::themeColor().name(), number.toHtmlEscaped())
        + formatObjC(after, {label}).toHtmlEscaped();
}

inline QString plainLine(const QString &text)
{
    // Without this, a "<" in a name would be taken as the start of a tag by the rich text label.
    return text.toHtmlEscaped();
}

} // namespace RestoreSheetView
