#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class KUILinkTextField;
class QKColorButton;
class QLabel;
class QWidget;
class VXProgress;

// Building blocks the chat-app pages share: texts, labels, buttons, links and
// the progress and result views of the backup and restore pages.
namespace SAPageParts {

// The localized format filled with the arguments ("%@").
QString locFormat(const char *key, const QStringList &arguments);
void sendEvent(const QString &action, const QString &label = QString());

// A free or needed amount of space ("240.5 MB"); free space is rounded
// down, so a text never promises more room than there is.
QString spaceText(double bytes, bool roundUp = false);

// "name (model)", or the model alone when the name is empty.
QString deviceText(const IOSDevicePtr &device);
// The filled format as rich text: every argument escaped, the device text
// in the highlight colour.
QString highlightedTitle(const QString &format, const QStringList &arguments, const QString &deviceText);

QLabel *imageLabel(QWidget *parent, const char *name, const QString &image, const QSize &size);
void setImage(QLabel *label, const QString &image, const QSize &size);
QKColorButton *button(QWidget *parent, const char *name, bool filled);
void setButtonTitle(QKColorButton *button, const QString &title, int minWidth = 120);
KUILinkTextField *link(QWidget *parent, const char *name);
// The whole text, or its linked part, as a link that runs block.
void setLink(KUILinkTextField *field, const QString &text, const QString &linkPart,
    std::function<void()> block, bool bold = false);
void setLinkURL(KUILinkTextField *field, const QString &text, const QUrl &url);

// The spinning picture, title, tips, progress bar with its value, and the
// "do not disconnect" notice of a running backup or restore.
struct ProgressView
{
    QWidget *view = nullptr;
    QLabel *animationImageView = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *tipsLabel = nullptr;
    VXProgress *progressBar = nullptr;
    QLabel *progressValueLabel = nullptr;
    QLabel *noticeImageView = nullptr;
    QLabel *noticeLabel = nullptr;
    QKColorButton *cancelButton = nullptr; // null unless asked for
};
ProgressView makeProgressView(const char *name, bool withCancel);
// Shows fraction (0..1) in the bar and its label ("%.1f%%").
void showProgress(const ProgressView &view, double fraction);

// The outcome picture, title, notice, button and link of an ended backup or restore.
struct ResultView
{
    QWidget *view = nullptr;
    QLabel *imageView = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget *noticeRow = nullptr;
    QLabel *noticeImageView = nullptr;
    QLabel *noticeLabel = nullptr;
    QKColorButton *button = nullptr;
    KUILinkTextField *link = nullptr;
};
ResultView makeResultView(const char *name);
void showResult(const ResultView &view, bool success, const QString &title, const QString &notice);

} // namespace SAPageParts
