#pragma once

#include "KPMCheckBox.h"

// A tile of the data-type choice screen: a KPMCheckBox whose title carries
// an 18 x 18 picture of the data type in front of the text (behind it when
// the interface is Arabic and the title has Latin letters), two spaces
// apart, and which carries the scan-category bits it stands for.
class KPMImageCheckBox : public KPMCheckBox
{
    Q_OBJECT
public:
    explicit KPMImageCheckBox(QWidget *parent = nullptr);

    qint32 backupCategory() const { return m_backupCategory; }
    void setBackupCategory(qint32 category) { m_backupCategory = category; }
    QString centerImageName() const { return m_centerImageName; }
    // Builds the title from the current title text and the named picture;
    // call it after setTitle(). A name without an image leaves the title.
    void setCenterImageName(const QString &name);
    // Sets the title text; drops the picture until it is set again.
    void setTitle(const QString &title);

    bool hasPicture() const { return !m_picture.isNull(); }
    bool pictureFirst() const { return m_pictureFirst; }
    // Head indent 5 (left to right) or tail indent -5 (Arabic).
    int headIndent() const { return m_headIndent; }
    int tailIndent() const { return m_tailIndent; }
    // The line as read: picture marked as "[picture]".
    QString lineText() const;

protected:
    void drawTitle(QPainter *painter, const QRect &rect) override;
    int titleWidth() const override;

private:
    qint32 m_backupCategory = 0;
    QString m_centerImageName;
    QPixmap m_picture;
    bool m_pictureFirst = true;
    int m_headIndent = 0;
    int m_tailIndent = 0;
};
