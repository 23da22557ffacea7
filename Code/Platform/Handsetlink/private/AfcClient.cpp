/*
 * Speaks the device's file service as a strict question-and-answer exchange over one channel. The
 * public calls pack their arguments into bytes and hand them to request(), which numbers the
 * packet, sends it and lets receive() read the one answer that must carry the same number. A
 * status answer turns into success or Refused there, so the callers only unpack data. A file is
 * read by opening it, passing the handle to read() until no bytes come, then closing it.
 */
#include "AfcClient.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cstring>

namespace {

const char kMagic[] = "CFA6LPAA";
constexpr qint64 kHeaderSize = 40;
// What an answer may carry beyond the bytes a read asked for.
constexpr qint64 kReadMargin = 4096;

enum Operation : quint64 {
    OpStatus = 0x01,
    OpData = 0x02,
    OpReadDir = 0x03,
    OpGetFileInfo = 0x0a,
    OpFileOpen = 0x0d,
    OpFileHandle = 0x0e,
    OpFileRead = 0x0f,
    OpFileClose = 0x14,
};

constexpr quint64 kOpenReadOnly = 1;

// Numbers travel as 8 little-endian bytes whatever the computer's own byte order, so 1 becomes 01
// followed by seven zero bytes.
QByteArray word(quint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<quint64>(value, bytes.data());
    return bytes;
}

QByteArray pathData(const QString &path)
{
    return path.toUtf8() + '\0';
}

// The NUL-ended strings of an answer; an unended last one counts too.
QList<QByteArray> strings(const QByteArray &data)
{
    // Splitting "a\0b\0" gives "a", "b" and an empty tail; only that tail is dropped. An empty
    // answer splits into one empty string and so ends as an empty list.
    QList<QByteArray> list = data.split('\0');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

} // namespace

AfcClient::AfcClient(DeviceLinkTransport &transport, std::function<bool()> stop)
    : m_channel(transport, std::move(stop))
{ }

AfcClient::Result AfcClient::fail(Result result, const QString &error)
{
    m_lastError = error;
    return result;
}

AfcClient::Result AfcClient::failed(DeviceLinkStatus status)
{
    // Takes Ok as well, so a caller can return the outcome of its last channel call through here
    // without a test. The stored error text is then the channel's too.
    m_lastError = m_channel.lastError();
    switch (status) {
    case DeviceLinkStatus::Ok:
        return Result::Ok;
    case DeviceLinkStatus::TimedOut:
        return Result::TimedOut;
    case DeviceLinkStatus::Closed:
        return Result::Closed;
    case DeviceLinkStatus::Stopped:
        return Result::Stopped;
    case DeviceLinkStatus::TooLarge:
        return Result::TooLarge;
    case DeviceLinkStatus::Malformed:
        break;
    }
    return Result::Malformed;
}

AfcClient::Result AfcClient::receive(quint64 *operation, qint64 maxAnswer, QByteArray *answer)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // One time budget covers the header and the body together: what the header used up is taken
    // off the wait for the rest.
    const qint64 deadline = m_channel.limits().messageMs;
    uchar raw[kHeaderSize];
    DeviceLinkStatus status = m_channel.receiveExact(reinterpret_cast<char *>(raw), kHeaderSize, deadline);
    if (status != DeviceLinkStatus::Ok)
        return failed(status);
    const quint64 entire = qFromLittleEndian<quint64>(raw + 8);
    const quint64 thisLength = qFromLittleEndian<quint64>(raw + 16);
    const quint64 packet = qFromLittleEndian<quint64>(raw + 24);
    *operation = qFromLittleEndian<quint64>(raw + 32);
    if (std::memcmp(raw, kMagic, 8) != 0)
        return fail(Result::Malformed, QStringLiteral("an answer without the file service's mark"));
    // Both tests together prove that entire is at least 40, which keeps the unsigned subtractions
    // below from wrapping round to a huge size.
    if (thisLength < quint64(kHeaderSize) || thisLength > entire)
        return fail(Result::Malformed,
            QStringLiteral("an answer whose header says %1 bytes of %2").arg(thisLength).arg(entire));
    // Answers are matched by number, so one that belongs to an earlier request is not taken for
    // this one's.
    if (packet != m_packet)
        return fail(Result::Malformed,
            QStringLiteral("an answer to packet %1 where %2 was asked").arg(packet).arg(m_packet));
    // Tested before the buffer grows, so the announced length cannot claim more memory than the
    // request allows. An entire of 56 leaves 16 bytes to read.
    if (entire - quint64(kHeaderSize) > quint64(maxAnswer))
        return fail(Result::TooLarge,
            QStringLiteral("an answer of %1 bytes (at most %2 were asked for)").arg(entire).arg(maxAnswer));
    // The header's data and the payload read as one, as the device means them.
    answer->resize(qsizetype(entire - quint64(kHeaderSize)));
    // The wait is kept at 1 ms or more even when the header used up the whole budget.
    status = m_channel.receiveExact(
        answer->data(), answer->size(), qMax<qint64>(1, deadline - elapsed.elapsed()));
    return failed(status);
}

AfcClient::Result AfcClient::request(
    quint64 operation, const QByteArray &data, quint64 answerOperation, qint64 maxAnswer, QByteArray *answer)
{
    ++m_packet;
    QByteArray packet(kHeaderSize, '\0');
    std::memcpy(packet.data(), kMagic, 8);
    // The two lengths are equal because the arguments all count as the header's data; no request
    // here has a separate payload.
    qToLittleEndian<quint64>(quint64(kHeaderSize + data.size()), packet.data() + 8);
    qToLittleEndian<quint64>(quint64(kHeaderSize + data.size()), packet.data() + 16);
    qToLittleEndian<quint64>(m_packet, packet.data() + 24);
    qToLittleEndian<quint64>(operation, packet.data() + 32);
    const DeviceLinkStatus sent = m_channel.sendRaw(packet + data);
    if (sent != DeviceLinkStatus::Ok)
        return failed(sent);
    quint64 answered = 0;
    const Result result = receive(&answered, maxAnswer, answer);
    if (result != Result::Ok)
        return result;
    // A status may come in place of any expected answer, so it is handled before the operations
    // are compared. This is also how close() succeeds, as it expects nothing else.
    if (answered == OpStatus) {
        if (answer->size() < 8)
            return fail(Result::Malformed, QStringLiteral("a status answer without its code"));
        m_deviceError = qFromLittleEndian<quint64>(answer->constData());
        answer->clear();
        // Success without data (a read at the end of a file on some devices).
        if (m_deviceError == 0)
            return Result::Ok;
        return fail(Result::Refused, QStringLiteral("the device answered with error %1").arg(m_deviceError));
    }
    if (answered != answerOperation)
        return fail(
            Result::Malformed, QStringLiteral("answer %1 to request %2").arg(answered).arg(operation));
    return Result::Ok;
}

AfcClient::Result AfcClient::fileInfo(const QString &path, QHash<QByteArray, QByteArray> *info)
{
    QByteArray answer;
    const Result result = request(OpGetFileInfo, pathData(path), OpData, kMaxListingBytes, &answer);
    if (result != Result::Ok)
        return result;
    const QList<QByteArray> list = strings(answer);
    info->clear();
    // Keys and values alternate. A last key without a value is left out, and a repeated key keeps
    // its later value.
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        info->insert(list.at(i), list.at(i + 1));
    return Result::Ok;
}

AfcClient::Result AfcClient::readDirectory(const QString &path, QList<QByteArray> *names)
{
    QByteArray answer;
    const Result result = request(OpReadDir, pathData(path), OpData, kMaxListingBytes, &answer);
    if (result == Result::Ok)
        *names = strings(answer);
    return result;
}

AfcClient::Result AfcClient::openForReading(const QString &path, quint64 *handle)
{
    QByteArray answer;
    const Result result
        = request(OpFileOpen, word(kOpenReadOnly) + pathData(path), OpFileHandle, kReadMargin, &answer);
    if (result != Result::Ok)
        return result;
    // Also catches a success status, which request() hands back as an empty answer: without a
    // handle there is nothing to read from.
    if (answer.size() < 8)
        return fail(Result::Malformed, QStringLiteral("an opened file without its handle"));
    *handle = qFromLittleEndian<quint64>(answer.constData());
    return Result::Ok;
}

AfcClient::Result AfcClient::read(quint64 handle, qint64 length, QByteArray *data)
{
    const Result result
        = request(OpFileRead, word(handle) + word(quint64(length)), OpData, length + kReadMargin, data);
    // The margin let a slightly longer answer through request(); the exact limit is held here, so
    // a caller never gets Ok with more than it asked for.
    if (result == Result::Ok && data->size() > length)
        return fail(Result::TooLarge,
            QStringLiteral("%1 bytes where %2 were asked for").arg(data->size()).arg(length));
    return result;
}

AfcClient::Result AfcClient::close(quint64 handle)
{
    QByteArray answer;
    return request(OpFileClose, word(handle), OpStatus, kReadMargin, &answer);
}
