#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class DetailTextField;
class IOSAttachmentItem;
class QTextDocument;

// Pieces the detail panes share: the circular head picture, the separator
// line, and their colours and fonts.
namespace DetailPaneParts {

inline const QString kHeadNameColor = QStringLiteral("#333333");
inline const QString kTitleColor = QStringLiteral("#666666");
inline const QString kContentsColor = QStringLiteral("#111111");
inline const QString kLineColor = QStringLiteral("#E4E8EB");

// A one-line text of the head (name or company): the text through the
// search highlight, truncated at the tail, its tool tip the whole text.
void setHeadText(DetailTextField *field, const QString &text, float size, const QColor &color);

// Attachment kinds: pictures open in the image browser; videos and files
// (kinds 2, 4 and 8) ask to be exported first.
bool isPictureAttachment(int kind);
bool isPreviewAttachment(int kind);
// The picture a note or reminder shows for an attachment: its own, else the
// stand-in photo; a video carries the play mark. Reads the file (and with the
// device source may copy it from the device) on the calling thread: the
// panes call it through PanePictures, on its worker.
QImage attachmentPicture(const std::shared_ptr<IOSAttachmentItem> &attachment, quint64 dataSource);
// Puts picture in the place of the document's image named name (a picture
// read after the stand-in was shown), drawn at the size shown.
void replaceDocumentPicture(
    QTextDocument *document, const QString &name, const QImage &picture, const QSizeF &shown);

} // namespace DetailPaneParts

// A picture drawn in a circle on the system red, scaled to cover it.
class CircleImageView : public QWidget
{
    Q_OBJECT
public:
    explicit CircleImageView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    // The application picture shown for want of one, by name (empty: none).
    QString placeholderName() const { return m_placeholder; }
    void setPlaceholder(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_placeholder;
};

// The root view of a pane: white, laying its children out by a function
// of the pane (placing each by the edges of the others) at every resize.
class PaneRootView : public QWidget
{
    Q_OBJECT
public:
    explicit PaneRootView(QWidget *parent = nullptr);
    void setLayoutFunction(std::function<void()> function) { m_layout = std::move(function); }
    void relayout()
    {
        if (m_layout)
            m_layout();
    }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_layout;
};

// A horizontal separator: one point high in the line colour.
class SeparatorLine : public QWidget
{
    Q_OBJECT
public:
    explicit SeparatorLine(QWidget *parent = nullptr);
    QColor borderColor() const { return m_color; }
    void setBorderColor(const QColor &color);
    int borderWidth() const { return m_width; }
    void setBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color {DetailPaneParts::kLineColor};
    int m_width = 1;
};
