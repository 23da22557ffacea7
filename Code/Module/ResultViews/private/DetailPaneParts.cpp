/*
 * Holds helpers and small widgets for the detail panes. The free functions fill a head text field,
 * sort attachment kinds, build an attachment's picture and swap a picture inside a text document
 * that is already laid out. The widgets paint themselves from the few values their setters store,
 * and each setter asks for a repaint. The root view paints a white background and hands the
 * placing of its children to a stored function.
 */
#include "DetailPaneParts.h"

#include "DetailTextField.h"
#include "PreviewPlayFunction.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "AppKit/ImageStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace DetailPaneParts {

void setHeadText(DetailTextField *field, const QString &text, float size, const QColor &color)
{
    field->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(QVariant(text), quint64(4)));
    // Read back from the field, so the text has to be set first. The field gives its full string
    // here, not the shortened one it paints.
    field->setToolTip(field->text());
    field->setFont(GlobalFunction::getFontWithSize(size, 0));
    field->setTextColor(color);
}

bool isPictureAttachment(int kind)
{
    return kind == 1 || kind == 7 || kind == 16;
}

bool isPreviewAttachment(int kind)
{
    return kind == 2 || kind == 4 || kind == 8;
}

QImage attachmentPicture(const std::shared_ptr<IOSAttachmentItem> &attachment, quint64 dataSource)
{
    // The attachment is dereferenced below without a check, so it must not be null.
    QImage picture = PreviewPlayFunction::getAttachmentImageWithItem(attachment, dataSource, {});
    if (picture.isNull())
        picture = ImageStore::image(QStringLiteral("message_Dphoto"), QSize(150, 150));
    if (attachment->type() == 2) {
        const QImage play = ImageStore::image(QStringLiteral("play"), QSize(40, 40));
        if (!play.isNull())
            picture = KPMCommonFunction::compositeImage(picture, play);
    }
    return picture;
}

void replaceDocumentPicture(
    QTextDocument *document, const QString &name, const QImage &picture, const QSizeF &shown)
{
    if (!document)
        return;
    // The resource is stored under the name first, so the new layout set off below already finds
    // the new picture. All images of that name are resized, since the loop does not stop at the
    // first.
    document->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (!format.isValid() || format.name() != name)
                continue;
            // The format is a copy of the fragment's own, so its name and other properties
            // survive; only the size changes.
            format.setWidth(shown.width());
            format.setHeight(shown.height());
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Setting the format lays the picture out anew at its size.
            cursor.setCharFormat(format);
        }
    }
}

} // namespace DetailPaneParts

CircleImageView::CircleImageView(QWidget *parent)
    : QWidget(parent)
{ }

void CircleImageView::setImage(const QImage &image)
{
    m_image = image;
    m_placeholder.clear();
    update();
}

void CircleImageView::setPlaceholder(const QString &name)
{
    m_placeholder = name;
    // A widget not yet laid out may have an empty size; 60 × 60 is asked for then. The picture is
    // not loaded again on resize, painting scales it.
    m_image = ImageStore::image(name, size().isEmpty() ? QSize(60, 60) : size(), devicePixelRatioF());
    update();
}

void CircleImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The red background a little inside the rim, so an opaque picture's
    // edge shows no red seam.
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 59, 48));
    // Without a picture the disc fills the whole area and is all that is drawn.
    painter.drawEllipse(m_image.isNull() ? area : area.adjusted(1, 1, -1, -1));
    if (m_image.isNull())
        return;
    QPainterPath circle;
    circle.addEllipse(area);
    painter.setClipPath(circle);
    // The picture's size matters only for its proportions. A 200 × 100 picture in a 60 × 60 view
    // scales to 120 × 60 and is placed at x = (60 - 120) / 2 = -30, so 30 points are cut off on
    // either side.
    const QSizeF target = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF place(QPointF((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    painter.drawImage(place, m_image);
}

SeparatorLine::SeparatorLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeparatorLine::setBorderColor(const QColor &color)
{
    m_color = color;
    update();
}

void SeparatorLine::setBorderWidth(int width)
{
    m_width = width;
    // The height never falls below 1, while borderWidth() still reports the value given. Painting
    // fills the whole widget, so this height is the line's thickness.
    setFixedHeight(qMax(1, width));
    update();
}

void SeparatorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

PaneRootView::PaneRootView(QWidget *parent)
    : QWidget(parent)
{
    // Without this the palette's window colour would not be painted for a child widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void PaneRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}
