#pragma once

#include "Controls/KUILinkTextField.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QKImageView;
class QLabel;
class QWidget;

// A link field that the keyboard reaches: Tab stops on it, Return, Enter or
// Space runs its link, and the focus ring shows where it is. A field whose
// text holds no link run (the phrase is missing in a language) runs its
// block on any click.
class DeviceLinkField : public KUILinkTextField
{
    Q_OBJECT
public:
    explicit DeviceLinkField(QWidget *parent = nullptr);
    // Runs the link as a click on it would.
    void activate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The building blocks the connection screens share.
namespace ConnectScreenParts {

QKImageView *image(QWidget *parent, const char *objectName, const QString &imageName, int width, int height);
DeviceLinkField *linkField(QWidget *parent, const char *objectName);

// The text colour of the screens' plain texts.
QColor textColor();
QColor tipColor();

// Draws text with the first occurrence of the localized phrase in the theme
// colour, underlined with a theme-coloured underline (font when given), the
// field's default link look off; a click runs block.
void drawThemeLink(KUILinkTextField *field, const QString &text, const QString &phrase,
    std::function<void()> block, const std::optional<QFont> &font = std::nullopt);
// Opens the Zenoa page in the default browser.
void openZenoa();

} // namespace ConnectScreenParts
