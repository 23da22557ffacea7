#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

// Small real media for sample backups: colourful pictures (JPEG) and short
// movies (QuickTime, Photo-JPEG frames) that decoders and players open. A
// few distinct ones are made once per process and handed out by index, so a
// backup of thousands of photos costs a few encodes.
namespace SampleMedia {

struct Picture
{
    QByteArray jpeg;
    QSize size;
};

struct Movie
{
    QByteArray mov;
    // The first frame, as the photo library keeps a video's thumbnail.
    QByteArray posterJpeg;
    QSize size;
    double seconds = 0;
};

// One of a few distinct pictures (index taken modulo their count).
const Picture &picture(int index);
// One of a few distinct movies (index taken modulo their count).
const Movie &movie(int index);

// A QuickTime movie of JPEG frames shown one after another, fps frames a
// second.
QByteArray quickTimeMovie(const QList<QByteArray> &jpegFrames, QSize size, int fps);

} // namespace SampleMedia
