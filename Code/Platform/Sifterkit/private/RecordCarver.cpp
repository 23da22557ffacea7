#include "RecordCarver.h"

#include "PlausibleText.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

qint64 typeSize(quint64 type)
{
    static const qint64 sizes[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 12)
        return sizes[type];
    return qint64((type - 12) / 2);
}

bool allowed(const CarveColumn &column, quint64 type)
{
    if (column.rowidAlias)
        return type == 0;
    if (type == 0)
        return !column.notNull;
    if (type == 10 || type == 11)
        return false;
    switch (column.affinity) {
    case 'i':
    case 'n':
    case 'r':
        return type <= 9;
    case 't':
        return type >= 13 && (type & 1) != 0;
    default:
        return true;
    }
}

qint64 intValue(const uchar *p, qint64 size)
{
    qint64 v = (p[0] & 0x80) ? -1 : 0;
    for (qint64 i = 0; i < size; ++i)
        v = qint64(quint64(v) << 8 | p[i]);
    return v;
}

// Reads the serial types of a header from p to end; false when a varint is cut.
bool readTypes(const uchar *p, const uchar *end, std::vector<quint64> *types)
{
    while (p < end) {
        int length = 0;
        const quint64 type = SqliteFile::varint(p, end, &length);
        if (length == 0)
            return false;
        types->push_back(type);
        p += length;
    }
    return true;
}

bool fits(const CarveTable &table, const std::vector<quint64> &types, qint64 *body)
{
    if (types.size() != table.columns.size())
        return false;
    qint64 sum = 0;
    bool anyValue = false;
    for (size_t i = 0; i < types.size(); ++i) {
        if (!allowed(table.columns[i], types[i]))
            return false;
        sum += typeSize(types[i]);
        anyValue |= types[i] != 0;
    }
    *body = sum;
    return anyValue;
}

} // namespace

struct RecordCarver::Scan
{
    const QByteArray *page = nullptr;
    quint32 number = 0;
    // The table whose page it is; -1 when not known (then every table of the
    // record's column count is tried).
    int table = -1;
    CarveSource source = CarveSource::Freeblock;
    int recency = 0;
    std::vector<quint64> types;
};

RecordCarver::RecordCarver(
    const SqliteFile &file, std::vector<CarveTable> tables, std::vector<quint32> otherRoots)
    : m_file(file)
    , m_tables(std::move(tables))
    , m_otherRoots(std::move(otherRoots))
{ }

bool RecordCarver::values(const CarvedRecord &record, QVariantList *out) const
{
    if (record.table < 0 || size_t(record.table) >= m_tables.size()
        || !decodeValues(bytes(record.payload), record.payload.size(), record.table, out))
        return false;
    const CarveTable &table = m_tables[size_t(record.table)];
    for (int i = 0; i < out->size(); ++i)
        if (table.columns[size_t(i)].affinity == 'r' && (*out)[i].typeId() == QMetaType::LongLong)
            (*out)[i] = double((*out)[i].toLongLong());
    return true;
}

bool RecordCarver::fields(const CarvedRecord &record,
    const std::function<void(int column, quint64 type, const uchar *data, qint64 size)> &field) const
{
    if (record.table < 0 || size_t(record.table) >= m_tables.size())
        return false;
    const uchar *payload = bytes(record.payload);
    const uchar *end = payload + record.payload.size();
    int hl = 0;
    const quint64 headerLength = SqliteFile::varint(payload, end, &hl);
    std::vector<quint64> types;
    if (hl == 0 || headerLength > quint64(record.payload.size())
        || !readTypes(payload + hl, payload + headerLength, &types)
        || types.size() != m_tables[size_t(record.table)].columns.size())
        return false;
    const uchar *p = payload + headerLength;
    for (size_t i = 0; i < types.size(); ++i) {
        const qint64 size = typeSize(types[i]);
        if (size < 0 || size > end - p)
            return false;
        field(int(i), types[i], p, size);
        p += size;
    }
    return true;
}

QVariant RecordCarver::number(quint64 type, const uchar *data, qint64 size)
{
    if (type == 7) {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | data[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (type == 8 || type == 9)
        return qint64(type - 8);
    return intValue(data, size);
}

bool RecordCarver::decodeText(const uchar *p, qint64 size, QString *text) const
{
    bool error = false;
    const auto raw = QByteArrayView(reinterpret_cast<const char *>(p), size);
    if (m_file.encoding() == SqliteFile::Utf8) {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = decoder(raw);
        error = decoder.hasError();
    } else {
        auto decoder = QStringDecoder(
            m_file.encoding() == SqliteFile::Utf16le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
            QStringDecoder::Flag::Stateless);
        *text = decoder(raw);
        error = decoder.hasError() || (size & 1) != 0;
    }
    return PlausibleText::text(*text, error);
}

// The values of a record; with values null, only whether it decodes.
bool RecordCarver::decodeValues(const uchar *payload, qint64 length, int table, QVariantList *values) const
{
    const uchar *end = payload + length;
    int hl = 0;
    const quint64 headerLength = SqliteFile::varint(payload, end, &hl);
    if (hl == 0 || headerLength > quint64(length))
        return false;
    std::vector<quint64> types;
    if (!readTypes(payload + hl, payload + headerLength, &types)
        || types.size() != m_tables[table].columns.size())
        return false;
    const uchar *p = payload + headerLength;
    if (!values) {
        // Only whether it decodes: no values made.
        for (quint64 type : types) {
            const qint64 size = typeSize(type);
            if (size < 0 || size > end - p)
                return false;
            if (type >= 13 && (type & 1) != 0) {
                QString text;
                if (m_file.encoding() == SqliteFile::Utf8 ? !PlausibleText::utf8(p, size)
                                                          : !decodeText(p, size, &text))
                    return false;
            }
            p += size;
        }
        return p == end;
    }
    values->clear();
    values->reserve(int(types.size()));
    for (quint64 type : types) {
        const qint64 size = typeSize(type);
        if (size < 0 || size > end - p)
            return false;
        if (type == 0) {
            values->append(QVariant());
        } else if (type <= 9) {
            values->append(number(type, p, size));
        } else if (type & 1) {
            QString text;
            if (!decodeText(p, size, &text))
                return false;
            values->append(text);
        } else {
            values->append(QByteArray(reinterpret_cast<const char *>(p), size));
        }
        p += size;
    }
    return p == end;
}

// A whole cell of a table leaf at offset: payload length, row id, header and
// body, the local part inside [offset, end), the rest through its overflow
// pages.
RecordCarver::Cell RecordCarver::wholeAt(
    Scan &scan, int offset, int end, CarvedRecord *out, int *cellEnd) const
{
    const uchar *base = bytes(*scan.page);
    const uchar *limit = base + end;
    const uchar *p = base + offset;
    int l1 = 0, l2 = 0, l3 = 0;
    const quint64 payload = SqliteFile::varint(p, limit, &l1);
    if (l1 == 0 || payload < 2 || payload > quint64(32 * 1024 * 1024))
        return Cell::None;
    const quint64 rowid = SqliteFile::varint(p + l1, limit, &l2);
    if (l2 == 0 || rowid == 0 || rowid > (quint64(1) << 62))
        return Cell::None;
    const uchar *s = p + l1 + l2;
    const quint64 headerLength = SqliteFile::varint(s, limit, &l3);
    const qint64 local = SqliteFile::localPayload(qint64(payload), m_file.usableSize());
    if (l3 == 0 || headerLength < quint64(l3) + 1 || headerLength > quint64(local)
        || s + headerLength > limit)
        return Cell::None;
    scan.types.clear();
    if (scan.table >= 0) {
        // The page's own table: a type its column does not allow, or more
        // types than columns, ends the search here.
        const std::vector<CarveColumn> &columns = m_tables[size_t(scan.table)].columns;
        for (const uchar *q = s + l3; q < s + headerLength;) {
            int length = 0;
            const quint64 type = SqliteFile::varint(q, s + headerLength, &length);
            if (length == 0 || scan.types.size() >= columns.size()
                || !allowed(columns[scan.types.size()], type))
                return Cell::None;
            scan.types.push_back(type);
            q += length;
        }
    } else if (!readTypes(s + l3, s + headerLength, &scan.types)) {
        return Cell::None;
    }
    const bool overflow = local < qint64(payload);
    if (s + local + (overflow ? 4 : 0) > limit)
        return Cell::None;
    for (int t = 0; t < int(m_tables.size()); ++t) {
        if (scan.table >= 0 && t != scan.table)
            continue;
        qint64 body = 0;
        if (!fits(m_tables[size_t(t)], scan.types, &body) || qint64(headerLength) + body != qint64(payload))
            continue;
        *cellEnd = int(s + local + (overflow ? 4 : 0) - base);
        // A row id still live is the live row or an older version of it:
        // never reported, so not decoded.
        if (isLive(t, qint64(rowid)))
            return Cell::Live;
        QByteArray whole(reinterpret_cast<const char *>(s), local);
        if (overflow && !m_file.readOverflow(be32(s + local), qint64(payload) - local, &whole))
            continue;
        if (!decodeValues(bytes(whole), whole.size(), t, nullptr))
            continue;
        out->table = t;
        out->rowid = qint64(rowid);
        out->payload = whole;
        out->truncated = false;
        out->overflow = overflow;
        return Cell::Record;
    }
    return Cell::None;
}

// The start of a cell of the tables (its lengths and serial types fit),
// whatever became of its body: what lies after a rebuilt cell is often an
// older cell whose end a later one took.
bool RecordCarver::cellStartAt(Scan &scan, int offset) const
{
    const uchar *base = bytes(*scan.page);
    const uchar *limit = base + scan.page->size();
    const uchar *p = base + offset;
    int l1 = 0, l2 = 0, l3 = 0;
    const quint64 payload = SqliteFile::varint(p, limit, &l1);
    if (l1 == 0 || payload < 2 || payload > quint64(32 * 1024 * 1024))
        return false;
    const quint64 rowid = SqliteFile::varint(p + l1, limit, &l2);
    if (l2 == 0 || rowid == 0)
        return false;
    const uchar *s = p + l1 + l2;
    const quint64 headerLength = SqliteFile::varint(s, limit, &l3);
    if (l3 == 0 || headerLength < quint64(l3) + 1 || headerLength > payload || s + headerLength > limit)
        return false;
    std::vector<quint64> types;
    if (!readTypes(s + l3, s + headerLength, &types))
        return false;
    for (int t = 0; t < int(m_tables.size()); ++t) {
        qint64 body = 0;
        if ((scan.table < 0 || t == scan.table) && fits(m_tables[size_t(t)], types, &body)
            && qint64(headerLength) + body == qint64(payload))
            return true;
    }
    return false;
}

bool RecordCarver::isLive(int table, qint64 rowid) const
{
    if (!m_liveKnown || size_t(table) >= m_live.size())
        return false;
    const std::vector<qint64> &ids = m_live[size_t(table)];
    return std::binary_search(ids.begin(), ids.end(), rowid);
}

// A cell whose first four bytes a freeblock header replaced: its payload
// length, row id and the start of its header are gone. Each split of those
// bytes is tried (payload length of 1 to 3 bytes, row id of 1 to 4, a
// header length of 1 or 2); the lost serial types are the row id column's
// NULL, or numbers the column allows. A split is taken when the rebuilt
// lengths agree with what is left and the cell ends at the freeblock's end
// or where a whole cell follows, and when every split that is taken reads
// the same values.
bool RecordCarver::truncatedAt(Scan &scan, int offset, int end, CarvedRecord *out, int *cellEnd) const
{
    const uchar *base = bytes(*scan.page);
    const uchar *limit = base + end;
    const int visible = offset + 4;
    bool found = false;
    for (int t = 0; t < int(m_tables.size()); ++t) {
        if (scan.table >= 0 && t != scan.table)
            continue;
        const CarveTable &table = m_tables[size_t(t)];
        const size_t columns = table.columns.size();
        for (int pl = 1; pl <= 3; ++pl) {
            for (int rl = 1; rl <= 4; ++rl) {
                const int h = offset + pl + rl;
                if (h >= visible) {
                    // The row id's last bytes are still there: all but the last
                    // carry the continuation bit.
                    bool ok = true;
                    for (int i = visible; i < h; ++i)
                        ok &= ((base[i] & 0x80) != 0) == (i < h - 1);
                    if (!ok || h >= end)
                        continue;
                }
                for (int hl = 1; hl <= 2; ++hl) {
                    const int typesStart = h + hl;
                    // Lost serial types: those before the first visible byte.
                    std::vector<quint64> prefix;
                    int lostBytes = qMax(0, visible - typesStart);
                    size_t col = 0;
                    bool ok = true;
                    while (lostBytes > 0 && col < columns) {
                        const CarveColumn &c = table.columns[col];
                        if (c.rowidAlias || c.affinity == 'i' || c.affinity == 'n' || c.affinity == 'r'
                            || c.affinity == 'b') {
                            // One byte each; the alias is NULL, another number
                            // is left open (0: its size is read from the body's
                            // agreement below, tried as each size).
                            prefix.push_back(c.rowidAlias ? 0 : quint64(-1));
                            --lostBytes;
                            ++col;
                        } else {
                            ok = false;
                            break;
                        }
                    }
                    if (!ok || lostBytes != 0)
                        continue;
                    const int readFrom = qMax(typesStart, visible);
                    std::vector<quint64> rest;
                    // The header's end: read as many types as the columns left.
                    const uchar *p = base + readFrom;
                    bool cut = false;
                    while (rest.size() + prefix.size() < columns) {
                        int length = 0;
                        const quint64 type = SqliteFile::varint(p, limit, &length);
                        // A type its column does not allow ends this split
                        // at once (most splits end so in a few columns).
                        if (length == 0 || !allowed(table.columns[prefix.size() + rest.size()], type)) {
                            cut = true;
                            break;
                        }
                        rest.push_back(type);
                        p += length;
                    }
                    if (cut)
                        continue;
                    const qint64 headerLength = qint64(p - (base + h));
                    if (SqliteFile::varintLength(quint64(headerLength)) != hl)
                        continue;
                    // Whatever of the header length is still there must agree.
                    if (hl == 2 && h + 1 >= visible && base[h + 1] != uchar(headerLength & 0x7f))
                        continue;
                    if (h >= visible) {
                        int l = 0;
                        if (qint64(SqliteFile::varint(base + h, limit, &l)) != headerLength || l != hl)
                            continue;
                    }
                    // Each open prefix type tried as every number type.
                    std::vector<size_t> open;
                    for (size_t i = 0; i < prefix.size(); ++i)
                        if (prefix[i] == quint64(-1))
                            open.push_back(i);
                    if (open.size() > 2)
                        continue;
                    const int combos = open.empty() ? 1 : (open.size() == 1 ? 10 : 100);
                    for (int combo = 0; combo < combos; ++combo) {
                        scan.types = prefix;
                        if (!open.empty())
                            scan.types[open[0]] = quint64(combo % 10);
                        if (open.size() == 2)
                            scan.types[open[1]] = quint64(combo / 10);
                        scan.types.insert(scan.types.end(), rest.begin(), rest.end());
                        qint64 body = 0;
                        if (!fits(table, scan.types, &body))
                            continue;
                        const qint64 payload = headerLength + body;
                        if (SqliteFile::varintLength(quint64(payload)) != pl)
                            continue;
                        const qint64 local = SqliteFile::localPayload(payload, m_file.usableSize());
                        const bool overflow = local < payload;
                        const qint64 stop = h + local + (overflow ? 4 : 0);
                        if (stop > end)
                            continue;
                        // It ends at the stretch's end, or where a cell of
                        // the tables or an old freeblock header follows.
                        if (stop != end && !staleHeaderAt(base, int(stop), end)
                            && !cellStartAt(scan, int(stop)))
                            continue;
                        // The payload with the header rebuilt.
                        QByteArray whole;
                        whole.reserve(int(qMin<qint64>(payload, 1 << 20)));
                        uchar buffer[10];
                        int n = 0;
                        quint64 v = quint64(headerLength);
                        if (hl == 2) {
                            buffer[n++] = uchar(0x80 | (v >> 7));
                            buffer[n++] = uchar(v & 0x7f);
                        } else {
                            buffer[n++] = uchar(v);
                        }
                        whole.append(reinterpret_cast<const char *>(buffer), n);
                        for (size_t i = 0; i < prefix.size(); ++i)
                            whole.append(char(scan.types[i]));
                        whole.append(
                            reinterpret_cast<const char *>(base + readFrom), int(p - (base + readFrom)));
                        whole.append(
                            reinterpret_cast<const char *>(p), int(qMin<qint64>(body, local - headerLength)));
                        if (overflow && !m_file.readOverflow(be32(base + h + local), payload - local, &whole))
                            continue;
                        if (!decodeValues(bytes(whole), whole.size(), t, nullptr))
                            continue;
                        // Two readings that disagree leave the fragment
                        // unread: it is no plausible record.
                        if (found && (out->table != t || out->payload != whole))
                            return false;
                        found = true;
                        out->table = t;
                        out->rowid = -1;
                        out->payload = whole;
                        out->truncated = true;
                        out->overflow = overflow;
                        *cellEnd = int(stop);
                    }
                }
            }
        }
    }
    return found;
}

void RecordCarver::scanRegion(Scan &scan, int begin, int end, bool freeblock)
{
    m_searched += end - begin;
    const int table = scan.table;
    const uchar *base = bytes(*scan.page);
    int offset = begin;
    // Where a cell whose first bytes a freeblock header took may start: the
    // freeblock's own start, and, right after a cell, the old header of a
    // freeblock that a later free swallowed (into a freeblock, or into the
    // gap when the cells before it were at the top of the content).
    bool headerHere = freeblock;
    while (offset + 4 < end) {
        CarvedRecord record;
        int cellEnd = 0;
        if (headerHere && end - offset > 8) {
            headerHere = false;
            const bool rebuilt = truncatedAt(scan, offset, end, &record, &cellEnd);
            scan.table = table;
            if (rebuilt) {
                record.source = scan.source;
                record.recency = scan.recency;
                m_found.push_back(std::move(record));
                offset = cellEnd;
                headerHere = staleHeaderAt(base, offset, end);
            } else {
                // The header's four bytes start no cell.
                offset += 4;
            }
            continue;
        }
        const Cell cell = wholeAt(scan, offset, end, &record, &cellEnd);
        if (cell == Cell::Record) {
            record.source = scan.source;
            record.recency = scan.recency;
            m_found.push_back(std::move(record));
        }
        if (cell == Cell::None && !headerHere && end - offset > 8 && staleHeaderAt(base, offset, end)
            && offset + ((int(base[offset + 2]) << 8) | base[offset + 3]) == end) {
            // An old freeblock header whose size reaches the region's end:
            // a freeblock later swallowed whole (by the gap, or by a
            // freeblock in front of it).
            headerHere = true;
        } else if (cell == Cell::None) {
            ++offset;
        } else {
            offset = cellEnd;
            headerHere = staleHeaderAt(base, offset, end);
        }
    }
}

// The header a freeblock had before the freeblock in front of it took it
// in: its size stays inside the region and its link, if any, points past it.
bool RecordCarver::staleHeaderAt(const uchar *page, int offset, int end)
{
    if (offset + 4 > end)
        return false;
    const int next = (int(page[offset]) << 8) | page[offset + 1];
    const int size = (int(page[offset + 2]) << 8) | page[offset + 3];
    return size >= 4 && offset + size <= end && (next == 0 || next >= offset + size);
}

void RecordCarver::scanPageVersion(
    const QByteArray &page, quint32 number, int hint, CarveSource source, int recency)
{
    SqliteFile::PageInfo info;
    if (number == 1 || !SqliteFile::pageInfo(page, number, m_file.usableSize(), &info)
        || (info.type != 13 && info.type != 5))
        return;
    Scan scan;
    scan.page = &page;
    scan.number = number;
    scan.table = -1;
    scan.source = source;
    scan.recency = recency;
    (void)hint;
    // The page's cells, whole, then its free space (of an interior page,
    // whole cells a leaf left there).
    const uchar *p = bytes(page);
    const int usable = m_file.usableSize();
    auto seen = [&](int begin, int end) {
        const size_t key = qHashBits(p + begin, size_t(end - begin), size_t(end - begin));
        if (m_seenPieces.contains(key))
            return true;
        m_seenPieces.insert(key);
        return false;
    };
    const auto regions = SqliteFile::freeRegions(page, info, usable);
    if (info.type == 5) {
        for (const SqliteFile::Region &region : regions)
            if (!seen(region.begin, region.end))
                scanRegion(scan, region.begin, region.end, false);
        return;
    }
    for (int c = 0; c < info.cellCount; ++c) {
        const int cell = (int(p[info.headerOffset + 8 + 2 * c]) << 8) | p[info.headerOffset + 9 + 2 * c];
        if (cell < info.pointerArrayEnd || cell >= usable)
            continue;
        int l1 = 0, l2 = 0;
        const quint64 payload = SqliteFile::varint(p + cell, p + usable, &l1);
        SqliteFile::varint(p + cell + l1, p + usable, &l2);
        if (l1 == 0 || l2 == 0 || payload > quint64(1) << 30)
            continue;
        const qint64 local = SqliteFile::localPayload(qint64(payload), usable);
        const int extent
            = int(qMin<qint64>(usable, cell + l1 + l2 + local + (local < qint64(payload) ? 4 : 0)));
        if (seen(cell, extent))
            continue;
        CarvedRecord record;
        int cellEnd = 0;
        if (wholeAt(scan, cell, m_file.usableSize(), &record, &cellEnd) == Cell::Record) {
            record.source = source;
            record.recency = recency;
            m_found.push_back(std::move(record));
        }
    }
    for (const SqliteFile::Region &region : regions)
        if (!seen(region.begin, region.end))
            scanRegion(scan, region.begin, region.end, region.freeblock);
}

void RecordCarver::scanLoosePage(
    const QByteArray &page, quint32 number, CarveSource source, int begin, int recency)
{
    if (page.size() < m_file.usableSize())
        return;
    const quint8 type = quint8(page[0]);
    // A former index page holds no table rows.
    if (source != CarveSource::FreelistTrunk && (type == 2 || type == 10))
        return;
    Scan scan;
    scan.page = &page;
    scan.number = number;
    scan.source = source;
    scan.recency = recency;
    scanRegion(scan, begin, m_file.usableSize(), false);
}

std::vector<CarvedRecord> RecordCarver::carve(const std::function<bool()> &stopped)
{
    m_found.clear();
    m_seenPieces.clear();
    m_searched = 0;
    const quint32 pages = m_file.pageCount();
    const int usable = m_file.usableSize();
    constexpr int kCurrent = 1 << 30;
    std::vector<char> visited(size_t(pages) + 1, 0);
    std::vector<int> owner(size_t(pages) + 1, -1);
    auto isStopped = [&] { return stopped && stopped(); };

    // Each table's pages as SQLite reads them now, read once: the row ids of
    // its leaf cells (the live rows), and the free space of its leaf pages
    // (and of its interior pages, which keep a former leaf's cells when a
    // root grew a level). A record found there whose row id is live is the
    // live row's older version, dropped once all live ids are known.
    m_live.assign(m_tables.size(), {});
    m_liveKnown = false;
    for (int t = 0; t < int(m_tables.size()) && !isStopped(); ++t) {
        std::vector<qint64> &ids = m_live[size_t(t)];
        m_file.walkTree(m_tables[size_t(t)].root, visited,
            [&](quint32 number, const QByteArray &page, const SqliteFile::PageInfo &info) {
                if (info.type != 13 && info.type != 5)
                    return;
                owner[number] = t;
                const uchar *p = bytes(page);
                const bool leafPage = info.type == 13;
                for (int c = 0; leafPage && c < info.cellCount; ++c) {
                    const int cell
                        = (int(p[info.headerOffset + 8 + 2 * c]) << 8) | p[info.headerOffset + 9 + 2 * c];
                    if (cell < info.pointerArrayEnd || cell >= usable)
                        continue;
                    int l1 = 0, l2 = 0;
                    SqliteFile::varint(p + cell, p + usable, &l1);
                    const quint64 rowid = SqliteFile::varint(p + cell + l1, p + usable, &l2);
                    if (l1 != 0 && l2 != 0)
                        ids.push_back(qint64(rowid));
                }
                Scan scan;
                scan.page = &page;
                scan.number = number;
                scan.table = t;
                scan.recency = kCurrent;
                for (const SqliteFile::Region &region : SqliteFile::freeRegions(page, info, usable)) {
                    scan.source = region.freeblock ? CarveSource::Freeblock : CarveSource::Gap;
                    scanRegion(scan, region.begin, region.end, leafPage && region.freeblock);
                }
            });
        std::sort(ids.begin(), ids.end());
    }
    m_liveKnown = true;
    std::erase_if(m_found, [&](const CarvedRecord &r) { return r.rowid >= 0 && isLive(r.table, r.rowid); });
    for (quint32 root : m_otherRoots)
        m_file.walkTree(root, visited, [](quint32, const QByteArray &, const SqliteFile::PageInfo &) {});
    m_file.walkTree(1, visited, [](quint32, const QByteArray &, const SqliteFile::PageInfo &) {});

    // Freelist pages: a trunk keeps what lies past its list, a leaf all of it.
    const SqliteFile::Freelist freelist = m_file.freelist();
    size_t leafIndex = 0;
    for (size_t i = 0; i < freelist.trunks.size() && !isStopped(); ++i) {
        const quint32 trunk = freelist.trunks[i];
        visited[trunk] = 1;
        const QByteArray page = m_file.page(trunk);
        const quint32 listed = page.size() >= 8 ? be32(bytes(page) + 4) : 0;
        const int begin = int(8 + 4 * qMin<quint32>(listed, quint32(usable / 4 - 2)));
        scanLoosePage(page, trunk, CarveSource::FreelistTrunk, begin, kCurrent - 1);
        for (int l = 0; l < freelist.leafCounts[i] && leafIndex < freelist.leaves.size(); ++l, ++leafIndex) {
            const quint32 leaf = freelist.leaves[leafIndex];
            visited[leaf] = 1;
            scanLoosePage(m_file.page(leaf), leaf, CarveSource::FreelistLeaf, 0, kCurrent - 1);
        }
    }

    // Pages nothing lists (left by a damaged freelist or an interrupted
    // vacuum); pointer-map pages of auto-vacuum files are not rows.
    const QByteArray first = m_file.page(1);
    const bool autoVacuum = first.size() >= 100 && be32(bytes(first) + 52) != 0;
    const quint32 perMap = quint32(usable / 5);
    for (quint32 n = 2; n <= pages && !isStopped(); ++n) {
        if (visited[n])
            continue;
        if (autoVacuum && (n - 2) % (perMap + 1) == 0)
            continue;
        scanLoosePage(m_file.page(n), n, CarveSource::Unlisted, 0, kCurrent - 2);
    }

    // Older versions of pages: the log's earlier frames and the main file's
    // pages it supersedes, then frames it does not trust, then the journal.
    QSet<size_t> seenVersions;
    auto version = [&](const QByteArray &page, quint32 number, CarveSource source, int recency) {
        if (page.isEmpty() || isStopped())
            return;
        // Only table pages hold rows: others are not hashed or searched.
        const quint8 type = quint8(page.at(number == 1 ? 100 : 0));
        if (type != 13 && type != 5)
            return;
        const size_t key = qHash(page) ^ number;
        if (seenVersions.contains(key))
            return;
        seenVersions.insert(key);
        scanPageVersion(page, number, number <= pages ? owner[number] : -1, source, recency);
    };
    const auto &frames = m_file.walFrames();
    QSet<quint32> superseded;
    for (size_t i = 0; i < frames.size(); ++i) {
        const SqliteFile::WalFrame &f = frames[i];
        if (f.committed && !f.current)
            version(m_file.frameData(f), f.page, CarveSource::WalOlderFrame, int(i) + 2);
        if (f.committed)
            superseded.insert(f.page);
    }
    for (quint32 n : std::as_const(superseded))
        version(m_file.mainPage(n), n, CarveSource::WalMainPage, 1);
    for (const SqliteFile::WalFrame &f : frames) {
        if (!f.committed)
            version(m_file.frameData(f), f.page, CarveSource::WalUntrusted, 0);
    }
    for (const SqliteFile::JournalPage &j : m_file.journalPages())
        version(m_file.journalData(j), j.page, CarveSource::Journal, -1);
    return std::move(m_found);
}
