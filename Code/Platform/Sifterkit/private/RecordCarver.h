#pragma once

#include "SqliteFile.h"

#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

// One column of a table as its CREATE TABLE declares it. affinity is
// SQLite's: 'i' integer, 'r' real, 'n' numeric, 't' text, 'b' blob (or none).
struct CarveColumn
{
    QString name;
    char affinity = 'b';
    bool notNull = false;
    // The INTEGER PRIMARY KEY: stored as NULL, its value is the row id.
    bool rowidAlias = false;
};

// A table whose records are looked for: its columns and its b-tree's root.
struct CarveTable
{
    QString name;
    std::vector<CarveColumn> columns;
    quint32 root = 0;
};

// Where a found record lay.
enum class CarveSource {
    Freeblock,
    Gap, // between the cell pointers and the cell content of a page
    FreelistLeaf,
    FreelistTrunk,
    Unlisted, // a page neither in a b-tree nor on the freelist
    WalOlderFrame, // an older version of a page in the write-ahead log
    WalMainPage, // the main file's page, superseded by the log
    WalUntrusted, // a frame past the last commit, or not valid
    Journal,
};

struct CarvedRecord
{
    int table = -1;
    // The row id; -1 when a freeblock header overwrote it.
    qint64 rowid = -1;
    // The record (header and body; a rebuilt one with its header made
    // whole), decoded by RecordCarver::values(): the bytes are what the free
    // space held, far less than the values made of them.
    QByteArray payload;
    CarveSource source = CarveSource::Freeblock;
    bool truncated = false;
    bool overflow = false;
    // Higher for later versions of the file (the current pages highest).
    int recency = 0;
};

// Finds records of the given tables in the space of a database that no live
// row uses: free regions of the tables' leaf pages, freelist pages, pages no
// tree holds, older page versions in the log and the journal. A record is
// taken only when its column count and every column's serial type fit its
// table's declared columns and its bytes end where its lengths say; one
// whose first bytes a freeblock header overwrote is rebuilt from the schema.
class RecordCarver
{
public:
    // otherRoots: roots of indexes and other tables, whose pages are not
    // searched for these tables' rows.
    RecordCarver(const SqliteFile &file, std::vector<CarveTable> tables, std::vector<quint32> otherRoots);

    // Every record found (live copies too: the caller checks them against the
    // live rows). stopped is asked between pages.
    std::vector<CarvedRecord> carve(const std::function<bool()> &stopped = {});
    // Bytes of free space searched by the last carve.
    qint64 bytesSearched() const { return m_searched; }

    const std::vector<CarveTable> &tables() const { return m_tables; }
    // The values of a record found by carve(), as the table reads them (an
    // integer a REAL column holds reads as a real); false when the record
    // does not decode.
    bool values(const CarvedRecord &record, QVariantList *out) const;
    // Each field of a record found by carve() in column order: its serial
    // type and its bytes in the record (no values made); false when the
    // record does not decode.
    bool fields(const CarvedRecord &record,
        const std::function<void(int column, quint64 type, const uchar *data, qint64 size)> &field) const;
    // The number a field of serial type 1 to 9 holds (qint64 or double).
    static QVariant number(quint64 type, const uchar *data, qint64 size);
    // A text field in the file's encoding, when it is text a row could hold.
    bool decodeText(const uchar *p, qint64 size, QString *text) const;

private:
    struct Scan;
    // What lies at an offset: nothing of the tables, a cell whose row id is
    // live (not decoded: the live row is read by the reader), or a record.
    enum class Cell { None, Live, Record };
    void scanRegion(Scan &scan, int begin, int end, bool freeblock);
    Cell wholeAt(Scan &scan, int offset, int end, CarvedRecord *out, int *cellEnd) const;
    bool isLive(int table, qint64 rowid) const;
    static bool staleHeaderAt(const uchar *page, int offset, int end);
    bool cellStartAt(Scan &scan, int offset) const;
    bool truncatedAt(Scan &scan, int offset, int end, CarvedRecord *out, int *cellEnd) const;
    void scanPageVersion(const QByteArray &page, quint32 number, int hint, CarveSource source, int recency);
    void scanLoosePage(const QByteArray &page, quint32 number, CarveSource source, int begin, int recency);
    bool decodeValues(const uchar *payload, qint64 length, int table, QVariantList *values) const;

    const SqliteFile &m_file;
    std::vector<CarveTable> m_tables;
    std::vector<quint32> m_otherRoots;
    std::vector<CarvedRecord> m_found;
    // Per table, the row ids of its live rows (sorted), read from its
    // current leaf pages.
    std::vector<std::vector<qint64>> m_live;
    // Whether m_live is complete (while the current pages are read, not yet).
    bool m_liveKnown = false;
    // Cells and free stretches of older page versions already read: a live
    // row is in every version of its page, and is read once.
    QSet<size_t> m_seenPieces;
    qint64 m_searched = 0;
};
