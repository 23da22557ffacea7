/*
 * Reads an SQLite database straight from its bytes, without the SQLite library, so that pages no
 * query would return can be reached too. Opening checks the file header, then indexes the
 * write-ahead log and the rollback journal by offset; page data is fetched later, on request. Page
 * lookups prefer the newest committed log frame over the main file, and the freelist, tree and
 * overflow walks all go through that lookup. Numbers read from the file are checked against the
 * page count or page size before they are used as positions, and the walks remember the pages they
 * have seen so that a loop ends.
 */
#include "SqliteFile.h"

#include <QFile>
#include <QSet>

#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

quint32 be32(const uchar *p)
{
    // Each byte is widened before the shift: as a plain int, a first byte of 0x80 or more would
    // not fit when moved up 24 bits.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
int be16(const uchar *p)
{
    return (int(p[0]) << 8) | int(p[1]);
}
const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

bool validPageSize(quint32 size)
{
    // The last test holds only for powers of two: 4096 & 4095 is 0, while 1000 & 999 is 992.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// A longest payload the carver follows through overflow pages; longer
// records are not rows any reader keeps.
constexpr qint64 kMaxPayload = 32 * 1024 * 1024;

class FileSource : public SqliteFile::Source
{
public:
    explicit FileSource(const QString &path)
        : m_file(path)
    {
        // Pages are read whole, once each: no buffer of QFile's own between.
        m_open = m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The backup's files do not change while they are read; the size
        // is asked once (each ask is a call to the system).
        m_size = m_open ? m_file.size() : 0;
    }
    bool isOpen() const { return m_open; }
    qint64 size() const override { return m_size; }
    bool read(qint64 offset, qint64 len, QByteArray *out) const override
    {
        // The length is compared with what is left after the offset, not added to it, so a huge
        // length cannot overflow the sum.
        if (!m_open || offset < 0 || len < 0 || offset > m_size || len > m_size - offset)
            return false;
        out->resize(len);
#ifdef Q_OS_UNIX
        // One call per read, at its offset.
        qint64 done = 0;
        while (done < len) {
            // pread may deliver fewer bytes than asked, hence the loop. A return of 0 means the
            // file ended early and fails the read, so a caller does not get a half-filled page as
            // a success.
            const ssize_t n = ::pread(m_file.handle(), out->data() + done, size_t(len - done), offset + done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
#else
        // Without pread the shared file position has to be moved first, which is why the file
        // member is mutable in a const method.
        return m_file.seek(offset) && m_file.read(out->data(), len) == len;
#endif
    }

private:
    mutable QFile m_file;
    bool m_open = false;
    qint64 m_size = 0;
};

class BytesSource : public SqliteFile::Source
{
public:
    explicit BytesSource(const QByteArray &bytes)
        : m_bytes(bytes)
    { }
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 offset, qint64 len, QByteArray *out) const override
    {
        if (offset < 0 || len < 0 || offset > size() || len > size() - offset)
            return false;
        *out = m_bytes.mid(offset, len);
        return true;
    }

private:
    QByteArray m_bytes;
};

// The log's checksum over data (a multiple of 8 bytes), continuing s.
void walChecksum(bool bigEndian, const uchar *data, qint64 length, quint32 s[2])
{
    // Each step uses the sums just changed, so the order of the two additions matters, and they
    // wrap at 32 bits as the format requires. From 0, 0 the words 1, 2 give 1, 3; the words 3, 4
    // then give 7, 14.
    for (qint64 i = 0; i + 8 <= length; i += 8) {
        quint32 x0, x1;
        if (bigEndian) {
            x0 = be32(data + i);
            x1 = be32(data + i + 4);
        } else {
            x0 = quint32(data[i]) | quint32(data[i + 1]) << 8 | quint32(data[i + 2]) << 16
                | quint32(data[i + 3]) << 24;
            x1 = quint32(data[i + 4]) | quint32(data[i + 5]) << 8 | quint32(data[i + 6]) << 16
                | quint32(data[i + 7]) << 24;
        }
        s[0] += x0 + s[1];
        s[1] += x1 + s[0];
    }
}

} // namespace

std::unique_ptr<SqliteFile::Source> SqliteFile::fileSource(const QString &path)
{
    auto source = std::make_unique<FileSource>(path);
    // Null stands for a file that could not be opened. open() fails on a null main source but
    // takes a null log or journal as absent.
    if (!source->isOpen())
        return {};
    return source;
}

std::unique_ptr<SqliteFile::Source> SqliteFile::bytesSource(const QByteArray &bytes)
{
    return std::make_unique<BytesSource>(bytes);
}

// Reads SQLite's variable-length integer: seven bits per byte, high byte first, the top bit
// meaning that more follow. The bytes 0x81 0x01 give 129 with length 2. A length of 0 tells the
// caller that the number ran past end; the value 0 alone does not, as it is also a valid number.
quint64 SqliteFile::varint(const uchar *p, const uchar *end, int *length)
{
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) {
            *length = 0;
            return 0;
        }
        // The ninth byte gives all its eight bits, which makes 8 * 7 + 8 = 64.
        if (i == 8) {
            value = (value << 8) | p[i];
            *length = 9;
            return value;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if ((p[i] & 0x80) == 0) {
            *length = i + 1;
            return value;
        }
    }
    *length = 0;
    return 0;
}

int SqliteFile::varintLength(quint64 value)
{
    // Eight bytes carry 56 bits, so anything larger takes the nine-byte form. Counting by sevens
    // would give 10 for a value with its top bit set.
    if (value > (quint64(1) << 56) - 1)
        return 9;
    int length = 1;
    while (value > 0x7f) {
        value >>= 7;
        ++length;
    }
    return length;
}

bool SqliteFile::open(
    std::unique_ptr<Source> main, std::unique_ptr<Source> wal, std::unique_ptr<Source> journal)
{
    m_main = std::move(main);
    m_wal = std::move(wal);
    m_journalSource = std::move(journal);
    QByteArray header;
    if (!m_main || !m_main->read(0, 100, &header)
        || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    const uchar *h = bytes(header);
    quint32 size = quint32(be16(h + 16));
    // 65536 does not fit the two-byte field, so the format writes it as 1.
    if (size == 1)
        size = 65536;
    if (!validPageSize(size))
        return false;
    m_pageSize = int(size);
    // Byte 20 is the space reserved at the end of each page. Cells, freeblocks and overflow data
    // stay below m_usable, while reads still fetch m_pageSize bytes.
    m_usable = m_pageSize - h[20];
    if (m_usable < 480)
        return false;
    // 0 in a database with no schema yet: UTF-8 until a table is made.
    const quint32 encoding = be32(h + 56);
    m_encoding = encoding >= Utf8 && encoding <= Utf16be ? int(encoding) : Utf8;
    m_mainPages = quint32(qMin<qint64>(m_main->size() / m_pageSize, 0x7fffffff));
    const quint32 inHeader = be32(h + 28);
    // The page count in the header is believed only when the change counter at 24 equals the one
    // stored at 92 along with that count. Otherwise the file's length decides, and in either case
    // the count does not exceed the whole pages present.
    const bool headerCountValid = inHeader != 0 && be32(h + 24) == be32(h + 92);
    m_pageCount = headerCountValid ? qMin(inHeader, m_mainPages) : m_mainPages;
    // Both steps need the page size and m_mainPages set above, and the log may replace
    // m_pageCount. A log or journal that is rejected does not fail the opening.
    readWal();
    readJournal();
    return true;
}

void SqliteFile::readWal()
{
    if (!m_wal)
        return;
    QByteArray header;
    if (!m_wal->read(0, 32, &header))
        return;
    const uchar *h = bytes(header);
    const quint32 magic = be32(h);
    if ((magic & 0xfffffffe) != 0x377f0682 || !validPageSize(be32(h + 8)) || int(be32(h + 8)) != m_pageSize)
        return;
    // The lowest bit of the magic picks the byte order in which checksums take their words; the
    // stored fields are big-endian either way.
    const bool bigEndian = (magic & 1) != 0;
    quint32 sum[2] = {0, 0};
    walChecksum(bigEndian, h, 24, sum);
    if (sum[0] != be32(h + 24) || sum[1] != be32(h + 28))
        return;
    m_walPageSize = m_pageSize;
    const quint32 salt1 = be32(h + 16), salt2 = be32(h + 20);
    const qint64 frameSize = 24 + qint64(m_pageSize);
    const qint64 count = (m_wal->size() - 32) / frameSize;
    QByteArray frame;
    bool valid = true;
    qint64 lastCommit = -1;
    quint32 committedSize = 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = 32 + i * frameSize;
        WalFrame f;
        f.offset = offset + 24;
        if (!m_wal->read(offset, frameSize, &frame))
            break;
        const uchar *p = bytes(frame);
        f.page = be32(p);
        if (valid) {
            // Salts of an older log, or a checksum that fails, end the log.
            valid = be32(p + 8) == salt1 && be32(p + 12) == salt2 && f.page != 0;
            if (valid) {
                // The checksum runs on from the header through every frame, so it is tried on a
                // copy and kept only on a match. It covers the first 8 bytes of the frame header
                // and the page, not the salts.
                quint32 next[2] = {sum[0], sum[1]};
                walChecksum(bigEndian, p, 8, next);
                walChecksum(bigEndian, p + 24, m_pageSize, next);
                valid = next[0] == be32(p + 16) && next[1] == be32(p + 20);
                if (valid) {
                    sum[0] = next[0];
                    sum[1] = next[1];
                }
            }
        }
        // Once false, valid stays false for the rest. Those frames are still listed, so that their
        // pages can be read as leftovers.
        f.valid = valid;
        // A nonzero size field marks the last frame of a transaction and gives the database's size
        // in pages after it.
        if (valid && be32(p + 4) != 0) {
            lastCommit = i;
            committedSize = be32(p + 4);
        }
        m_frames.push_back(f);
    }
    quint32 highest = 0;
    for (qint64 i = 0; i <= lastCommit; ++i) {
        WalFrame &f = m_frames[size_t(i)];
        f.committed = true;
        // Later frames replace earlier ones: if frames 0 and 2 both hold page 5 and frame 2
        // commits, page 5 maps to frame 2. Valid frames after the last commit are left out.
        m_currentFrame.insert(f.page, int(i));
        highest = qMax(highest, f.page);
    }
    for (auto it = m_currentFrame.constBegin(); it != m_currentFrame.constEnd(); ++it)
        m_frames[size_t(it.value())].current = true;
    // The committed size replaces the main file's count, as the log can grow or shrink the
    // database, but is held to the highest page that either one holds.
    if (lastCommit >= 0)
        m_pageCount = qMin(committedSize, qMax(m_mainPages, highest));
}

void SqliteFile::readJournal()
{
    if (!m_journalSource)
        return;
    QByteArray header;
    static const char magic[8]
        = {char(0xd9), char(0xd5), 0x05, char(0xf9), 0x20, char(0xa1), 0x63, char(0xd7)};
    if (!m_journalSource->read(0, 28, &header) || std::memcmp(header.constData(), magic, 8) != 0)
        return;
    const uchar *h = bytes(header);
    quint32 sector = be32(h + 20);
    // The journal's header fills a whole sector and the records start after it, so an impossible
    // sector size falls back to 512.
    if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0)
        sector = 512;
    const quint32 pageSize = be32(h + 24);
    if (pageSize != 0 && int(pageSize) != m_pageSize)
        return;
    // A record is a 4-byte page number, the page and a 4-byte checksum.
    const qint64 recordSize = 8 + qint64(m_pageSize);
    const qint64 fits = (m_journalSource->size() - sector) / recordSize;
    const quint32 listed = be32(h + 8);
    // A count of 0xffffffff means the number was not written, so as many records as fit are taken.
    const qint64 count = listed == 0xffffffff ? fits : qMin<qint64>(listed, fits);
    QByteArray number;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = sector + i * recordSize;
        if (!m_journalSource->read(offset, 4, &number))
            break;
        const quint32 page = be32(bytes(number));
        if (page == 0 || page > m_mainPages)
            continue;
        m_journal.push_back({page, offset + 4});
    }
}

// Bypasses the log, which is how a page's superseded version in the main file is reached. Numbers
// start at 1, and an empty array means out of range or unreadable.
QByteArray SqliteFile::mainPage(quint32 number) const
{
    QByteArray data;
    if (number == 0 || number > m_mainPages
        || !m_main->read(qint64(number - 1) * m_pageSize, m_pageSize, &data))
        return {};
    return data;
}

QByteArray SqliteFile::page(quint32 number) const
{
    if (number == 0 || number > m_pageCount)
        return {};
    auto it = m_currentFrame.constFind(number);
    if (it != m_currentFrame.constEnd())
        return frameData(m_frames[size_t(it.value())]);
    return mainPage(number);
}

QByteArray SqliteFile::frameData(const WalFrame &frame) const
{
    QByteArray data;
    if (!m_wal || !m_wal->read(frame.offset, m_pageSize, &data))
        return {};
    return data;
}

QByteArray SqliteFile::journalData(const JournalPage &page) const
{
    QByteArray data;
    if (!m_journalSource || !m_journalSource->read(page.offset, m_pageSize, &data))
        return {};
    return data;
}

SqliteFile::Freelist SqliteFile::freelist() const
{
    Freelist list;
    const QByteArray first = page(1);
    if (first.size() < 100)
        return list;
    // One slot per page number, shared by trunks and leaves: a page listed twice, or a chain that
    // turns back on itself, is marked as damage and what was collected is kept.
    std::vector<char> seen(size_t(m_pageCount) + 1, 0);
    quint32 trunk = be32(bytes(first) + 32);
    while (trunk != 0) {
        if (trunk > m_pageCount || seen[trunk]) {
            list.damaged = true;
            break;
        }
        seen[trunk] = 1;
        const QByteArray data = page(trunk);
        if (data.size() < m_usable) {
            list.damaged = true;
            break;
        }
        const uchar *p = bytes(data);
        list.trunks.push_back(trunk);
        quint32 count = be32(p + 4);
        // A trunk holds the next trunk's number, a count and then 4-byte leaf numbers, so 4096
        // usable bytes have room for 1022. The cap keeps the loop below inside the page.
        if (count > quint32(m_usable / 4 - 2)) {
            list.damaged = true;
            count = quint32(m_usable / 4 - 2);
        }
        int kept = 0;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 leaf = be32(p + 8 + 4 * i);
            if (leaf == 0 || leaf > m_pageCount || seen[leaf]) {
                list.damaged = true;
                continue;
            }
            seen[leaf] = 1;
            list.leaves.push_back(leaf);
            ++kept;
        }
        // Counts the leaves accepted, not those claimed, so that the flat leaves list can be split
        // up again by trunk.
        list.leafCounts.push_back(kept);
        trunk = be32(p);
    }
    return list;
}

bool SqliteFile::pageInfo(const QByteArray &page, quint32 number, int usable, PageInfo *info)
{
    // Page 1 starts with the 100-byte file header; its b-tree header follows. Cell and freeblock
    // offsets still count from the start of the page.
    const int h = number == 1 ? 100 : 0;
    if (page.size() < usable || usable < h + 12)
        return false;
    const uchar *p = bytes(page);
    PageInfo i;
    i.type = p[h];
    // 2 and 5 are interior pages of indexes and tables, 10 and 13 their leaves. On any failure
    // info is left untouched.
    if (i.type != 2 && i.type != 5 && i.type != 10 && i.type != 13)
        return false;
    const bool interior = i.type == 2 || i.type == 5;
    i.headerOffset = h;
    i.firstFreeblock = be16(p + h + 1);
    i.cellCount = be16(p + h + 3);
    i.contentStart = be16(p + h + 5);
    if (i.contentStart == 0)
        i.contentStart = 65536;
    i.rightChild = interior ? be32(p + h + 8) : 0;
    // A leaf with 10 cells has its pointers end at 8 + 20 = 28, or at 128 on page 1.
    i.pointerArrayEnd = h + (interior ? 12 : 8) + 2 * i.cellCount;
    if (i.pointerArrayEnd > usable)
        return false;
    // Keeps the gap between pointers and content from having a negative length, and brings the
    // 65536 that stands for 0 down to the usable size.
    i.contentStart = qBound(i.pointerArrayEnd, i.contentStart, usable);
    *info = i;
    return true;
}

std::vector<SqliteFile::Region> SqliteFile::freeRegions(
    const QByteArray &page, const PageInfo &info, int usable)
{
    std::vector<Region> regions;
    if (info.contentStart > info.pointerArrayEnd)
        regions.push_back({info.pointerArrayEnd, info.contentStart, false});
    const uchar *p = bytes(page);
    int offset = info.firstFreeblock;
    int previous = 0;
    // Freeblocks come in rising order inside the content area; anything
    // else is damage, and the chain is not followed further.
    while (offset != 0 && offset > previous && offset >= info.contentStart && offset + 4 <= usable) {
        const int size = be16(p + offset + 2);
        if (size < 4 || offset + size > usable)
            break;
        // The region includes the freeblock's own 4 bytes (next offset and size), which have
        // overwritten what lay there.
        regions.push_back({offset, offset + size, true});
        previous = offset;
        offset = be16(p + offset);
    }
    return regions;
}

void SqliteFile::walkTree(quint32 root, std::vector<char> &visited,
    const std::function<void(quint32, const QByteArray &, const PageInfo &)> &visit) const
{
    // An explicit stack, so damaged or deep trees cannot exhaust the call stack. The right child
    // is pushed last and visited first, so pages do not come in key order.
    std::vector<quint32> stack {root};
    while (!stack.empty()) {
        const quint32 number = stack.back();
        stack.pop_back();
        // visited belongs to the caller and may be shared between walks, in which case a page
        // reached from two roots is visited once. It must be sized to the page count plus one, as
        // numbers beyond its end are skipped.
        if (number == 0 || number > m_pageCount || number >= visited.size() || visited[number])
            continue;
        visited[number] = 1;
        const QByteArray data = page(number);
        PageInfo info;
        if (!pageInfo(data, number, m_usable, &info))
            continue;
        visit(number, data, info);
        if (info.type == 10 || info.type == 13)
            continue;
        const uchar *p = bytes(data);
        for (int c = 0; c < info.cellCount; ++c) {
            const int cell = be16(p + info.headerOffset + 12 + 2 * c);
            // An interior cell begins with its child's page number, for tables and indexes alike.
            if (cell + 4 <= m_usable)
                stack.push_back(be32(p + cell));
        }
        stack.push_back(info.rightChild);
    }
}

// Gives how many bytes of a table leaf's record stay in its cell. With 4096 usable bytes, up to
// 4061 stay whole. For 5000, k is 489 + 4511 % 4092 = 908, and the other 4092 fill one overflow
// page exactly. For 4500, k is 4500, too many, so 489 stay.
qint64 SqliteFile::localPayload(qint64 payload, int usable)
{
    const qint64 maxLocal = usable - 35;
    if (payload <= maxLocal)
        return payload;
    const qint64 minLocal = (qint64(usable - 12) * 32 / 255) - 23;
    const qint64 k = minLocal + (payload - minLocal) % (usable - 4);
    return k <= maxLocal ? k : minLocal;
}

bool SqliteFile::readOverflow(quint32 first, qint64 remaining, QByteArray *out) const
{
    // A length larger than all pages together could hold is refused before anything is read.
    if (remaining > kMaxPayload || remaining > qint64(m_pageCount) * (m_usable - 4))
        return false;
    QSet<quint32> seen;
    quint32 next = first;
    while (remaining > 0) {
        if (next == 0 || next > m_pageCount || seen.contains(next))
            return false;
        seen.insert(next);
        const QByteArray data = page(next);
        if (data.size() < m_usable)
            return false;
        const qint64 take = qMin<qint64>(remaining, m_usable - 4);
        // The first 4 bytes of an overflow page name the next one, the rest is data. Bytes are
        // appended to out, so after a failure it may hold part of the chain.
        out->append(data.constData() + 4, take);
        remaining -= take;
        next = be32(bytes(data));
    }
    return true;
}
