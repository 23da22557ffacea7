/*
 * Makes small JPEG pictures and QuickTime movies in memory. picture() and movie() draw a fixed set
 * with QPainter on their first call, encode it and keep it in a static list, so later calls only
 * look up an index that wraps around. A movie is a list of JPEG frames that quickTimeMovie() packs
 * into nested atoms, built from the inside out because each atom starts with its own length. The
 * frames come before the movie header, so their offset is known when the sample table is made.
 */
#include "SampleMedia.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

namespace {

// Twelve is the least number that pairs each of the four kinds with each of the three steps of the
// orientation rule, so every kind is upright exactly once (2, 5, 8, 11).
constexpr int kPictureCount = 12;
constexpr int kMovieCount = 3;

// qFatal() ends the program when encoding fails, so callers need not check for an empty or partial
// result.
QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("sample media: cannot encode a JPEG picture (%s)", qPrintable(writer.errorString()));
    return bytes;
}

// Callers add offsets to a hue freely, and QColor wants 0 to 359. The double remainder also
// handles negative values: 510 becomes 150, -30 becomes 330. Saturation and value are passed on
// unchecked.
QColor hsv(int hue, int saturation, int value)
{
    return QColor::fromHsv(((hue % 360) + 360) % 360, saturation, value);
}

// A landscape: sky, sun and two rows of hills, in colours of the hue.
void drawLandscape(QPainter &p, QSizeF size, int hue, int variant)
{
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, hsv(hue, 140, 255));
    sky.setColorAt(1, hsv(hue + 35, 90, 235));
    p.fillRect(QRectF(QPointF(0, 0), size), sky);
    const QPointF sun(size.width() * (0.2 + 0.12 * (variant % 5)), size.height() * 0.28);
    QRadialGradient glow(sun, size.height() * 0.2);
    glow.setColorAt(0, hsv(hue + 180, 60, 255));
    // Opaque up to here, then fading out at the gradient's edge. The ellipse has the same radius,
    // so the sun shows no hard rim.
    glow.setColorAt(0.55, hsv(hue + 180, 200, 255));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, size.height() * 0.2, size.height() * 0.2);
    for (int row = 0; row < 2; ++row) {
        const double base = size.height() * (0.62 + 0.16 * row);
        QPainterPath hills(QPointF(0, size.height()));
        hills.lineTo(0, base);
        const int humps = 3 + (variant + row) % 3;
        for (int k = 0; k < humps; ++k) {
            const double x0 = size.width() * k / humps;
            const double x1 = size.width() * (k + 1) / humps;
            // The control point lies above the base, and the curve rises to half its height. Each
            // hump ends where the next one starts, so the ridge has no gaps.
            hills.quadTo((x0 + x1) / 2, base - size.height() * (0.12 + 0.05 * ((k + variant) % 3)), x1, base);
        }
        hills.lineTo(size.width(), size.height());
        hills.closeSubpath();
        p.setBrush(hsv(hue + 100 + 40 * row, 170, 150 - 40 * row));
        p.drawPath(hills);
    }
}

// A flower: petals round a centre on a soft background.
void drawFlower(QPainter &p, QSizeF size, int hue, int variant)
{
    QRadialGradient back(QPointF(size.width() / 2, size.height() / 2), std::max(size.width(), size.height()));
    back.setColorAt(0, hsv(hue + 150, 60, 250));
    back.setColorAt(1, hsv(hue + 150, 160, 150));
    p.fillRect(QRectF(QPointF(0, 0), size), back);
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double petal = std::min(size.width(), size.height()) * 0.3;
    // Gives 5 to 8 petals; drawPicture() sends only indexes 1, 5 and 9 here, which all give 6.
    const int petals = 5 + variant % 4;
    p.setPen(QPen(hsv(hue, 200, 120), 1.5));
    for (int k = 0; k < petals; ++k) {
        p.save();
        p.translate(centre);
        p.rotate(360.0 * k / petals);
        p.setBrush(hsv(hue + 8 * k, 180 + 5 * k, 245));
        // The ellipse's centre is as far out as its half length, so each petal starts at the
        // flower's centre. save() and restore() keep the rotations from adding up.
        p.drawEllipse(QPointF(petal * 0.55, 0), petal * 0.55, petal * 0.22);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(hsv(hue + 60, 230, 230));
    p.drawEllipse(centre, petal * 0.22, petal * 0.22);
}

// Bubbles of many colours over a dark gradient.
void drawBubbles(QPainter &p, QSizeF size, int hue, int variant)
{
    QLinearGradient back(0, 0, size.width(), size.height());
    back.setColorAt(0, hsv(hue + 220, 180, 70));
    back.setColorAt(1, hsv(hue + 260, 200, 40));
    p.fillRect(QRectF(QPointF(0, 0), size), back);
    p.setPen(Qt::NoPen);
    // Seeded from the variant alone, so a picture has the same bubbles in every run. next() drops
    // the low 8 bits and returns a value from 0 up to, but not including, 1.
    quint32 seed = quint32(variant * 2654435761u + 17);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 14; ++k) {
        const QPointF at(next() * size.width(), next() * size.height());
        const double radius = 6 + next() * size.height() * 0.16;
        QColor color = hsv(hue + int(next() * 200), 200, 255);
        color.setAlpha(170);
        p.setBrush(color);
        p.drawEllipse(at, radius, radius);
    }
}

// Diagonal bands with a ring over them.
void drawBands(QPainter &p, QSizeF size, int hue, int variant)
{
    const int bands = 6 + variant % 3;
    // Each band's lower edge is shifted left by the height, which slants it by 45 degrees, so the
    // bands must span width plus height. Picture 3 has 420 / 6 = 70 pixels for each.
    const double step = (size.width() + size.height()) / bands;
    p.setPen(Qt::NoPen);
    for (int k = 0; k < bands + 1; ++k) {
        QPainterPath band;
        band.moveTo(k * step, 0);
        band.lineTo((k + 1) * step, 0);
        band.lineTo((k + 1) * step - size.height(), size.height());
        band.lineTo(k * step - size.height(), size.height());
        band.closeSubpath();
        p.setBrush(hsv(hue + 25 * k, 150 + 10 * (k % 3), 255 - 12 * k));
        p.drawPath(band);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hsv(hue + 180, 220, 255), std::min(size.width(), size.height()) * 0.06));
    const double r = std::min(size.width(), size.height()) * 0.28;
    p.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.45), r, r);
}

QImage drawPicture(int index)
{
    // Every third picture is upright, as a phone held upright takes them.
    const QSize size = index % 3 == 2 ? QSize(180, 240) : QSize(240, 180);
    QImage image(size, QImage::Format_RGB32);
    // Cleared first: the bands' soft edges blend with what lies below them,
    // and a new image's pixels are not set (all bits clear, as the stored
    // sample exports were made from).
    image.fill(0u);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int hue = index * 360 / kPictureCount;
    switch (index % 4) {
    case 0:
        drawLandscape(painter, size, hue, index);
        break;
    case 1:
        drawFlower(painter, size, hue, index);
        break;
    case 2:
        drawBubbles(painter, size, hue, index);
        break;
    default:
        drawBands(painter, size, hue, index);
        break;
    }
    return image;
}

// A ball crossing a landscape, frame by frame.
QImage drawMovieFrame(int movie, int frame, int frames, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int hue = 40 + movie * 110;
    drawLandscape(painter, size, hue, movie);
    // Runs from 0 on the first frame to 1 on the last; the maximum avoids dividing by 0 for a
    // single frame.
    const double t = double(frame) / std::max(1, frames - 1);
    const double radius = size.height() * 0.09;
    // The ball's edge touches the left side at t = 0 and the right side at t = 1. It makes three
    // bounces, in a 120 pixel frame between y = 90 and y = 36.
    const QPointF ball(radius + t * (size.width() - 2 * radius),
        size.height() * 0.75 - std::abs(std::sin(t * M_PI * 3)) * size.height() * 0.45);
    painter.setPen(QPen(QColor(30, 30, 30), 1.5));
    painter.setBrush(hsv(hue + 180, 230, 250));
    painter.drawEllipse(ball, radius, radius);
    return image;
}

// QuickTime atoms, big-endian.
void put32(QByteArray &out, quint32 v)
{
    // Shifting gives the same byte order on any host.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 v)
{
    const char bytes[2] = {char(v >> 8), char(v)};
    out.append(bytes, 2);
}

// The length counts its own 4 bytes and the type's 4, so an empty payload gives 8. type must have
// at least four characters. Atoms nest by passing joined atoms as the payload.
QByteArray atom(const char *type, const QByteArray &payload)
{
    QByteArray out;
    put32(out, quint32(8 + payload.size()));
    out.append(type, 4);
    out.append(payload);
    return out;
}

void putMatrix(QByteArray &out)
{
    // The identity matrix. The last value is 1.0 as well, but in 2.30 fixed point instead of
    // 16.16.
    for (quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        put32(out, v);
}

// A counted (Pascal) string padded to width bytes; width 0: no padding.
QByteArray pascal(const char *text, int width = 0)
{
    QByteArray out(1, char(qstrlen(text)));
    out.append(text);
    if (width > 0)
        out = out.leftJustified(width, '\0', true);
    return out;
}

// The times of a movie and of its one track, in timeScale units.
struct Timing
{
    // The movie and its media share this scale, so one duration fits all the headers. At 6 frames
    // a second a frame takes 100 units, and 12 frames make 1200, or 2 seconds.
    quint32 timeScale = 600;
    quint32 duration = 0;
    quint32 created = 3723840000u; // 2022-01-01, in seconds since 1904
};

QByteArray movieHeader(const Timing &t)
{
    QByteArray mvhd;
    put32(mvhd, 0); // version, flags
    put32(mvhd, t.created);
    put32(mvhd, t.created);
    put32(mvhd, t.timeScale);
    put32(mvhd, t.duration);
    put32(mvhd, 0x00010000); // rate 1.0
    put16(mvhd, 0x0100); // volume 1.0
    mvhd.append(10, '\0');
    putMatrix(mvhd);
    for (int k = 0; k < 6; ++k) // preview, poster, selection, current time
        put32(mvhd, 0);
    put32(mvhd, 2); // next track ID
    return atom("mvhd", mvhd);
}

// The track's header and its edit list (the whole media, from its start).
QByteArray trackHeader(const Timing &t, QSize size)
{
    QByteArray tkhd;
    put32(tkhd, 0x0000000F); // enabled, in movie, preview and poster
    put32(tkhd, t.created);
    put32(tkhd, t.created);
    put32(tkhd, 1); // track ID
    put32(tkhd, 0);
    put32(tkhd, t.duration);
    tkhd.append(8, '\0');
    put16(tkhd, 0); // layer
    put16(tkhd, 0); // alternate group
    put16(tkhd, 0); // volume
    put16(tkhd, 0);
    putMatrix(tkhd);
    // 16.16 fixed point, unlike the plain 16-bit sizes in jpegDescription().
    put32(tkhd, quint32(size.width()) << 16);
    put32(tkhd, quint32(size.height()) << 16);
    QByteArray elst;
    put32(elst, 0);
    put32(elst, 1);
    put32(elst, t.duration);
    put32(elst, 0); // media time
    put32(elst, 0x00010000); // media rate 1.0
    return atom("tkhd", tkhd) + atom("edts", atom("elst", elst));
}

QByteArray mediaHeader(const Timing &t)
{
    QByteArray mdhd;
    put32(mdhd, 0);
    put32(mdhd, t.created);
    put32(mdhd, t.created);
    put32(mdhd, t.timeScale);
    put32(mdhd, t.duration);
    put16(mdhd, 0); // language: English
    put16(mdhd, 0); // quality
    return atom("mdhd", mdhd);
}

QByteArray handler(const char *kind, const char *subtype, const char *name)
{
    QByteArray h;
    put32(h, 0);
    h.append(kind, 4);
    h.append(subtype, 4);
    h.append("appl", 4);
    put32(h, 0);
    put32(h, 0);
    h.append(pascal(name));
    return atom("hdlr", h);
}

// The video media header and the data reference: the data is in this file.
QByteArray videoMediaHeaders()
{
    QByteArray vmhd;
    put32(vmhd, 1); // flags: no lean ahead
    put16(vmhd, 0x0040); // dither copy
    for (int k = 0; k < 3; ++k)
        put16(vmhd, 0x8000);
    QByteArray alis;
    // With this flag the alias needs no path, and chunk offsets count from the start of this same
    // file.
    put32(alis, 1); // self-contained
    QByteArray dref;
    put32(dref, 0);
    put32(dref, 1);
    dref.append(atom("alis", alis));
    return atom("vmhd", vmhd) + handler("dhlr", "alis", "DataHandler") + atom("dinf", atom("dref", dref));
}

// The one sample description: Photo-JPEG frames of the given size.
QByteArray jpegDescription(QSize size)
{
    QByteArray entry;
    entry.append(6, '\0');
    put16(entry, 1); // data reference index
    put16(entry, 0); // version
    put16(entry, 0); // revision
    entry.append("appl", 4);
    put32(entry, 0); // temporal quality
    put32(entry, 0x200); // spatial quality: normal
    put16(entry, quint16(size.width()));
    put16(entry, quint16(size.height()));
    put32(entry, 0x00480000); // 72 dpi
    put32(entry, 0x00480000);
    put32(entry, 0); // data size
    put16(entry, 1); // frames per sample
    entry.append(pascal("Photo - JPEG", 32));
    put16(entry, 24); // depth
    put16(entry, 0xFFFF); // no colour table
    QByteArray stsd;
    put32(stsd, 0);
    put32(stsd, 1);
    stsd.append(atom("jpeg", entry));
    return atom("stsd", stsd);
}

// Where the frames are: one chunk at firstFrame holding them all, each
// frameTicks long.
QByteArray sampleTable(const QList<QByteArray> &frames, quint32 frameTicks, quint32 firstFrame, QSize size)
{
    const quint32 count = quint32(frames.size());
    QByteArray stts;
    put32(stts, 0);
    put32(stts, 1);
    put32(stts, count);
    put32(stts, frameTicks);
    QByteArray stsc;
    put32(stsc, 0);
    put32(stsc, 1);
    put32(stsc, 1); // first chunk
    put32(stsc, count); // every frame in that chunk
    put32(stsc, 1);
    QByteArray stsz;
    put32(stsz, 0);
    put32(stsz, 0); // sizes differ: listed
    put32(stsz, count);
    // Readers find frame n by adding up the sizes before it, so this order must be the order of
    // the frames in mdat.
    for (const QByteArray &frame : frames)
        put32(stsz, quint32(frame.size()));
    QByteArray stco;
    put32(stco, 0);
    put32(stco, 1);
    put32(stco, firstFrame);
    return atom("stbl",
        jpegDescription(size) + atom("stts", stts) + atom("stsc", stsc) + atom("stsz", stsz)
            + atom("stco", stco));
}

} // namespace

namespace SampleMedia {

// Joins the frames into one mdat atom and describes them in moov. The frames must be JPEG data of
// the given size, since size is written to the headers without looking into them.
QByteArray quickTimeMovie(const QList<QByteArray> &jpegFrames, QSize size, int fps)
{
    Timing timing;
    // Whole units only: 7 frames a second give 85, not 85.7, and more than 600 would give 0. An
    // fps below 1 counts as 1.
    const quint32 frameTicks = timing.timeScale / quint32(std::max(1, fps));
    timing.duration = frameTicks * quint32(jpegFrames.size());

    QByteArray ftyp;
    ftyp.append("qt  ", 4);
    put32(ftyp, 0x20050300);
    ftyp.append("qt  ", 4);
    ftyp = atom("ftyp", ftyp);
    QByteArray frames;
    for (const QByteArray &frame : jpegFrames)
        frames.append(frame);
    const QByteArray mdat = atom("mdat", frames);
    // The first frame follows ftyp (20 bytes here) and the 8-byte header of mdat, so it is at 28.
    // This holds only while the file starts with ftyp and mdat, in that order.
    const quint32 firstFrame = quint32(ftyp.size() + 8);

    const QByteArray minf
        = atom("minf", videoMediaHeaders() + sampleTable(jpegFrames, frameTicks, firstFrame, size));
    const QByteArray mdia
        = atom("mdia", mediaHeader(timing) + handler("mhlr", "vide", "VideoHandler") + minf);
    const QByteArray trak = atom("trak", trackHeader(timing, size) + mdia);
    return ftyp + mdat + atom("moov", movieHeader(timing) + trak);
}

const Picture &picture(int index)
{
    // Initialised once, on the first call, even with several threads. The list is const and lives
    // until the program ends, so callers may keep the returned reference.
    static const QList<Picture> pictures = [] {
        QList<Picture> made;
        for (int i = 0; i < kPictureCount; ++i) {
            const QImage image = drawPicture(i);
            made.append(Picture {encodeJpeg(image, 82), image.size()});
        }
        return made;
    }();
    // Accepts any index: 12 gives picture 0 and -1 gives picture 11.
    return pictures.at(((index % kPictureCount) + kPictureCount) % kPictureCount);
}

const Movie &movie(int index)
{
    static const QList<Movie> movies = [] {
        QList<Movie> made;
        const QSize size(160, 120);
        const int fps = 6;
        const int frames = 12;
        for (int m = 0; m < kMovieCount; ++m) {
            QList<QByteArray> jpegs;
            for (int f = 0; f < frames; ++f)
                jpegs.append(encodeJpeg(drawMovieFrame(m, f, frames, size), 70));
            // The poster is the very first frame's JPEG. The cast keeps the division from being
            // cut to whole seconds; 12 frames at 6 a second give 2.0, as the movie's own header
            // says.
            made.append(
                Movie {quickTimeMovie(jpegs, size, fps), jpegs.constFirst(), size, double(frames) / fps});
        }
        return made;
    }();
    return movies.at(((index % kMovieCount) + kMovieCount) % kMovieCount);
}

} // namespace SampleMedia
