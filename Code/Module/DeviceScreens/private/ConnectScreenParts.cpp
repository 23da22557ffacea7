/*
 * Implements a link field that can be run from the keyboard, and the small factories and colours
 * that give screens a common look. Key presses and clicks on a field without a link run meet in
 * DeviceLinkField::activate(), which prefers the field's block and otherwise opens the address
 * stored for its first link.
 */
#include "ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/QKImageView.h"

#include "AppKit/Workspace.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

DeviceLinkField::DeviceLinkField(QWidget *parent)
    : KUILinkTextField(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void DeviceLinkField::activate()
{
    // The block is copied into a local, so it stays alive while it runs even if it redraws the
    // field and thereby replaces the stored one.
    if (const std::function<void()> block = actionBlock()) {
        block();
        return;
    }
    const QList<LinkRecord> records = linkRecords();
    if (records.isEmpty())
        return;
    // Addresses are stored under a key made from the start of the link's range. A link without a
    // stored address does nothing.
    const auto url = urlDictionay().constFind(linkKey(records.first().range.location));
    if (url != urlDictionay().constEnd())
        Workspace::openURL(*url);
}

void DeviceLinkField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        activate();
        return;
    // Other keys, Tab among them, keep their usual handling.
    default:
        KUILinkTextField::keyPressEvent(event);
    }
}

void DeviceLinkField::mouseReleaseEvent(QMouseEvent *event)
{
    // All three conditions must hold; a right click, or a click on a field that has link runs,
    // goes to the base class.
    if (event->button() == Qt::LeftButton && linkRecords().isEmpty() && actionBlock()) {
        event->accept();
        activate();
        return;
    }
    KUILinkTextField::mouseReleaseEvent(event);
}

namespace ConnectScreenParts {

QColor textColor()
{
    return QColor(17, 17, 17);
}

QColor tipColor()
{
    return QColor(102, 102, 102);
}

QKImageView *image(QWidget *parent, const char *objectName, const QString &imageName, int width, int height)
{
    auto *view = new QKImageView(parent);
    view->setObjectName(QString::fromLatin1(objectName));
    view->setMouseDownCanMoveWindow(false);
    view->setImageNamed(imageName);
    view->setFixedSize(width, height);
    return view;
}

DeviceLinkField *linkField(QWidget *parent, const char *objectName)
{
    auto *field = new DeviceLinkField(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setTextColor(tipColor());
    return field;
}

void drawThemeLink(KUILinkTextField *field, const QString &text, const QString &phrase,
    std::function<void()> block, const std::optional<QFont> &font)
{
    field->setUseDefaultLinkAttribute(false);
    AttributedString styled(text);
    // The whole text gets the 12 size first; drawing the link afterwards restyles only the phrase.
    styled.setFont(GlobalFunction::getFontWithSize(12, 0), styled.fullRange());
    // The height below is computed from the field's current width, so callers must set the fixed
    // width before they call this. The text must also be drawn by then, or the height would be
    // that of the old text.
    field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        styled, phrase, ColorManager::themeColor(), ColorManager::themeColor(), font, std::move(block));
    // The field has its fixed width; it is as tall as its text there.
    field->setFixedHeight(field->heightForWidth(field->width()) + 2);
}

void openZenoa()
{
    Workspace::openURL(QUrl(URLManager::zenoaURL()));
}

} // namespace ConnectScreenParts
