#pragma once

#include <QHash>
#include <QString>

#include <memory>

class LoopbackChannel;
class QFile;
struct LoopbackContext;

// The device's file service (AFC) over its media/ folder, read-only, as
// the root a host sees (/DCIM, /PhotoData, /Recordings): listings, file
// facts, reading files, device facts, and the sync lock file that a backup
// client locks ("/com.apple.itunes.lock_sync"; one host at a time). Paths
// never leave media/: ".." is refused and links that lead out are not
// followed.
class AfcService
{
public:
    AfcService(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId);
    ~AfcService();
    void run();

private:
    struct Handle
    {
        std::shared_ptr<QFile> file; // null for the lock file and made-up files
        bool lockFile = false;
        QByteArray content; // a made-up file's bytes not yet read
    };

    static QByteArray header(quint64 packet, quint64 operation, qsizetype dataSize);
    bool reply(quint64 packet, quint64 operation, const QByteArray &data);
    // The answer to a read in two writes a moment apart (hostile "pieces").
    bool replyInPieces(quint64 packet, const QByteArray &data);
    // The answer to a read with a broken header or never whole (hostile
    // "overlong", "vast", "stalls").
    bool replyBroken(quint64 packet, const QByteArray &data);
    bool status(quint64 packet, quint64 code);
    QString resolve(const QByteArray &path, quint64 *error) const;
    bool handle(quint64 packet, quint64 operation, const QByteArray &data);
    bool fileInfo(quint64 packet, const QByteArray &path);
    bool open(quint64 packet, const QByteArray &data);
    bool lock(quint64 packet, quint64 handle, quint64 operation);
    QByteArray hostileNames(const QByteArray &folder) const;

    LoopbackContext &m_context;
    LoopbackChannel &m_channel;
    quint32 m_deviceId;
    QString m_udid;
    QString m_media;
    QHash<quint64, Handle> m_handles;
    quint64 m_nextHandle = 1;
    // device.json "script" "hostileFiles": "names" (listings with "..",
    // absolute and slashed names), "deep" (a folder nested without end),
    // "link" (photos reported as links), "huge" (sizes of 2^50 bytes),
    // "grows" (files longer than their stated size), and for the second
    // read of a session: "pieces" (the answer in two writes), "overlong"
    // (the header's length beyond the packet's), "vast" (a terabyte
    // announced), "stalls" (half the answer, then nothing).
    QString m_hostile;
    int m_reads = 0;
    // device.json "script" "exportError": once half of the media's files
    // were opened, the device cannot read the others.
    bool m_exportFails = false;
    int m_opened = 0;
    int m_mediaFiles = -1;
};
