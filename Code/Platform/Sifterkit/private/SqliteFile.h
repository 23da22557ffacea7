#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A reader of the SQLite file format itself (no SQLite library): the header,
// b-tree pages, the freelist, freeblocks and unallocated space of a page,
// overflow chains, the write-ahead log's frames and a rollback journal. It is
// how deleted rows are found in the space SQLite no longer uses. Every file
// is outside input: sizes are checked against the file, chains are followed
// with a visited set, and nothing is read past what the file holds.
class SqliteFile
{
public:
    // Bytes of one file, read at an offset (a file on disk or bytes in memory).
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual qint64 size() const = 0;
        // Reads len bytes at offset into out; false when they are not all there.
        virtual bool read(qint64 offset, qint64 len, QByteArray *out) const = 0;
    };
    static std::unique_ptr<Source> fileSource(const QString &path);
    static std::unique_ptr<Source> bytesSource(const QByteArray &bytes);

    enum Encoding { Utf8 = 1, Utf16le = 2, Utf16be = 3 };

    // One frame of the write-ahead log. A frame is valid while its salts match
    // the log's header and its cumulative checksum holds; the first frame that
    // fails ends the log. Valid frames count only up to the last commit frame.
    struct WalFrame
    {
        quint32 page = 0;
        qint64 offset = 0; // of the page data in the log
        bool valid = false;
        bool committed = false;
        // The newest committed frame of its page: the page as SQLite reads it.
        bool current = false;
    };
    // A page kept by a rollback journal: the page as it was before the
    // transaction that left the journal.
    struct JournalPage
    {
        quint32 page = 0;
        qint64 offset = 0;
    };

    // What the header of a b-tree page says. type: 2 index interior, 5 table
    // interior, 10 index leaf, 13 table leaf.
    struct PageInfo
    {
        quint8 type = 0;
        int headerOffset = 0; // 100 on page 1
        int cellCount = 0;
        int firstFreeblock = 0;
        int contentStart = 0;
        int pointerArrayEnd = 0;
        quint32 rightChild = 0;
    };
    // A stretch of a page no cell uses: a freeblock (whose first four bytes
    // SQLite overwrote with its own header) or the gap between the cell
    // pointers and the cell content.
    struct Region
    {
        int begin = 0;
        int end = 0;
        bool freeblock = false;
    };
    struct Freelist
    {
        std::vector<quint32> trunks;
        std::vector<quint32> leaves;
        // Leaves listed per trunk, in the trunk's order (the count of trunks).
        std::vector<int> leafCounts;
        bool damaged = false;
    };

    // Opens the main file and, when given, its log and journal. False when
    // the main file has no valid header (a log alone is never read).
    bool open(
        std::unique_ptr<Source> main, std::unique_ptr<Source> wal = {}, std::unique_ptr<Source> journal = {});

    int pageSize() const { return m_pageSize; }
    int usableSize() const { return m_usable; }
    int encoding() const { return m_encoding; }
    // Pages of the database as SQLite sees it (after the log's last commit).
    quint32 pageCount() const { return m_pageCount; }
    bool hasWal() const { return m_walPageSize > 0; }

    // The page as SQLite reads it (from the log's newest committed frame, else
    // from the main file); empty when it is outside the database.
    QByteArray page(quint32 number) const;
    // The page as the main file holds it (older than the log's frames).
    QByteArray mainPage(quint32 number) const;
    const std::vector<WalFrame> &walFrames() const { return m_frames; }
    QByteArray frameData(const WalFrame &frame) const;
    const std::vector<JournalPage> &journalPages() const { return m_journal; }
    QByteArray journalData(const JournalPage &page) const;

    // The freelist's trunk and leaf pages, each once, never past the database.
    Freelist freelist() const;
    // Every page of the b-tree under root, each once (visited holds one entry
    // per page and marks what was seen); visit is called for each page,
    // interior and leaf.
    void walkTree(quint32 root, std::vector<char> &visited,
        const std::function<void(quint32, const QByteArray &, const PageInfo &)> &visit) const;

    static bool pageInfo(const QByteArray &page, quint32 number, int usable, PageInfo *info);
    // The freeblocks and the gap of a page, inside its usable size, in order;
    // a freeblock chain that loops, goes backwards or leaves the page ends there.
    static std::vector<Region> freeRegions(const QByteArray &page, const PageInfo &info, int usable);
    // The bytes a payload keeps on its b-tree page (table leaf cells).
    static qint64 localPayload(qint64 payload, int usable);
    // Reads the rest of a payload from its overflow chain, appending to out;
    // false when the chain runs off the database, loops or ends early.
    bool readOverflow(quint32 first, qint64 remaining, QByteArray *out) const;

    // A varint at p (at most 9 bytes, never past end); 0 bytes read when cut.
    static quint64 varint(const uchar *p, const uchar *end, int *length);
    static int varintLength(quint64 value);

private:
    void readWal();
    void readJournal();

    std::unique_ptr<Source> m_main;
    std::unique_ptr<Source> m_wal;
    std::unique_ptr<Source> m_journalSource;
    int m_pageSize = 0;
    int m_usable = 0;
    int m_encoding = Utf8;
    quint32 m_pageCount = 0;
    quint32 m_mainPages = 0;
    int m_walPageSize = 0;
    std::vector<WalFrame> m_frames;
    // For each page in the log its newest committed frame.
    QHash<quint32, int> m_currentFrame;
    std::vector<JournalPage> m_journal;
};
