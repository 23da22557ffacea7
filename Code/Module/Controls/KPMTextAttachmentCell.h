#pragma once

#include "IOSAttachmentItem.h"

#include <QImage>

// An inline picture of a note or calendar text that remembers the
// attachment item it shows, so that a click on it can open the item.
class KPMTextAttachmentCell
{
public:
    KPMTextAttachmentCell() = default;
    explicit KPMTextAttachmentCell(IOSAttachmentItemPtr item, QImage image = {})
        : m_item(std::move(item))
        , m_image(std::move(image))
    {
    }

    IOSAttachmentItemPtr item() const { return m_item; }
    void setItem(IOSAttachmentItemPtr item) { m_item = std::move(item); }
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

private:
    IOSAttachmentItemPtr m_item;
    QImage m_image;
};
