#pragma once

#include "DataDisplaySource.h"
#include "IOSBaseItem.h"

#include <QImage>
#include <QString>
#include <functional>

// Preview, play and single-picture export shared by the result views.
// Placeholder until they are built: answers no picture and does nothing.
class PreviewPlayFunction
{
public:
    using PathBlock = std::function<void(const QString &path)>;

    // The item's picture; block is called once with the file it came from
    // (empty when none).
    static QImage getAttachmentImageWithItem(const IOSBaseItemPtr &item, DataDisplaySource dataSource,
                                             const PathBlock &block);
    static void attachmentPreview();
    static void playAudioVideoWithItem(const IOSBaseItemPtr &item, DataDisplaySource dataSource);
    static void exportImageActionWithItem(const IOSBaseItemPtr &item, DataDisplaySource dataSource,
                                          const QString &imagePath);
    static void exportImageFromNSImageInstance(const IOSBaseItemPtr &item);
};
