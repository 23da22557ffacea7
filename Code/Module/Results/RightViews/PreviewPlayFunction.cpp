/*
 * Answers picture requests with a null image and leaves the preview, play and export calls without
 * effect.
 */
#include "PreviewPlayFunction.h"

QImage PreviewPlayFunction::getAttachmentImageWithItem(const IOSBaseItemPtr &, DataDisplaySource,
                                                       const PathBlock &block)
{
    // Calling an empty std::function throws, hence the test; the callback runs before this method
    // returns.
    if (block)
        block(QString());
    return {};
}

void PreviewPlayFunction::attachmentPreview() {}
void PreviewPlayFunction::playAudioVideoWithItem(const IOSBaseItemPtr &, DataDisplaySource) {}
void PreviewPlayFunction::exportImageActionWithItem(const IOSBaseItemPtr &, DataDisplaySource, const QString &) {}
void PreviewPlayFunction::exportImageFromNSImageInstance(const IOSBaseItemPtr &) {}
