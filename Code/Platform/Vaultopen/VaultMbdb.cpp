/*
 * Reads and writes the binary record list of Manifest.mbdb. parse() checks the magic bytes and
 * pulls the fields of each record in a fixed order through one Reader; serialize() writes them in
 * the same order, so the two must be changed together. Running out of data is noted in the Reader
 * and checked once per record, and the caller's list is set only when the whole manifest was read.
 */
#include "VaultMbdb.h"

#include "Foundation/BackupFileId.h"

namespace {

const char kMagic[] = {'m', 'b', 'd', 'b', 5, 0};

// Holds a reference, so the array must outlive it. Once a read fails ok() stays false, and values
// read since then must be thrown away.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : m_data(data)
    { }
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool ok() const { return m_ok; }

    // Big-endian: 01 02 gives 258. A short read returns 0 and leaves the position where it was.
    quint64 number(int bytes)
    {
        if (m_data.size() - m_pos < bytes) {
            m_ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(m_data[m_pos + i]);
        m_pos += bytes;
        return v;
    }

    QByteArray bytes()
    {
        // 0xFFFF has no bytes after it, so a missing value and one of length 0 both come back
        // empty.
        const quint64 length = number(2);
        if (!m_ok || length == 0xFFFF)
            return {};
        if (quint64(m_data.size() - m_pos) < length) {
            m_ok = false;
            return {};
        }
        const QByteArray out = m_data.mid(m_pos, qsizetype(length));
        m_pos += qsizetype(length);
        return out;
    }

    // Not bounds-checked; parse() calls it only after startsWith() has shown that the bytes are
    // there.
    void skip(int n) { m_pos += n; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

void putNumber(QByteArray &out, quint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// An empty value is written as 0xFFFF, never as length 0. Longer ones are cut to 0xFFFE bytes,
// because a length of 0xFFFF would be read back as none.
void putBytes(QByteArray &out, const QByteArray &b)
{
    if (b.isEmpty()) {
        putNumber(out, 0xFFFF, 2);
        return;
    }
    const QByteArray clipped = b.left(0xFFFE);
    putNumber(out, quint64(clipped.size()), 2);
    out.append(clipped);
}

} // namespace

QString VaultMbdbRecord::fileID() const
{
    return BackupFileId::of(domain, path);
}

bool VaultMbdb::parse(const QByteArray &data, QList<VaultMbdbRecord> *records, QString *error)
{
    if (!data.startsWith(QByteArray(kMagic, sizeof kMagic))) {
        if (error)
            *error = QStringLiteral("Manifest.mbdb has no valid header.");
        return false;
    }
    Reader r(data);
    r.skip(sizeof kMagic);
    QList<VaultMbdbRecord> out;
    while (!r.atEnd()) {
        VaultMbdbRecord rec;
        rec.domain = QString::fromUtf8(r.bytes());
        rec.path = QString::fromUtf8(r.bytes());
        rec.linkTarget = QString::fromUtf8(r.bytes());
        rec.dataHash = r.bytes();
        rec.encryptionKey = r.bytes();
        rec.mode = quint16(r.number(2));
        rec.inode = r.number(8);
        rec.userID = quint32(r.number(4));
        rec.groupID = quint32(r.number(4));
        rec.lastModified = quint32(r.number(4));
        rec.lastAccessed = quint32(r.number(4));
        rec.created = quint32(r.number(4));
        rec.size = r.number(8);
        rec.protectionClass = quint8(r.number(1));
        const int propertyCount = int(r.number(1));
        for (int i = 0; i < propertyCount && r.ok(); ++i) {
            const QByteArray name = r.bytes();
            const QByteArray value = r.bytes();
            rec.properties.append({name, value});
        }
        if (!r.ok()) {
            if (error)
                *error = QStringLiteral("Manifest.mbdb is truncated.");
            return false;
        }
        out.append(rec);
    }
    *records = out;
    return true;
}

QByteArray VaultMbdb::serialize(const QList<VaultMbdbRecord> &records)
{
    QByteArray out(kMagic, sizeof kMagic);
    for (const VaultMbdbRecord &rec : records) {
        putBytes(out, rec.domain.toUtf8());
        putBytes(out, rec.path.toUtf8());
        putBytes(out, rec.linkTarget.toUtf8());
        putBytes(out, rec.dataHash);
        putBytes(out, rec.encryptionKey);
        putNumber(out, rec.mode, 2);
        putNumber(out, rec.inode, 8);
        putNumber(out, rec.userID, 4);
        putNumber(out, rec.groupID, 4);
        putNumber(out, rec.lastModified, 4);
        putNumber(out, rec.lastAccessed, 4);
        putNumber(out, rec.created, 4);
        putNumber(out, rec.size, 8);
        putNumber(out, rec.protectionClass, 1);
        // The count has one byte, so properties past the 255th are dropped. A count of 256 would
        // be written as 0, and the reader would take the properties for the next record.
        const int count = int(qMin<qsizetype>(rec.properties.size(), 255));
        putNumber(out, quint64(count), 1);
        for (int i = 0; i < count; ++i) {
            putBytes(out, rec.properties[i].first);
            putBytes(out, rec.properties[i].second);
        }
    }
    return out;
}
