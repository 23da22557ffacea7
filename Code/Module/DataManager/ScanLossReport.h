#pragma once

#include "Sifterkit/IOSDataType.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a scan could not read, in the user's words: the error reports of the
// parser that mean data was lost (isDataLossError), gathered one line per
// data type ("Photos: 49 photos are missing from the backup"), types named
// as the data-type list names them. The results window and kovamir-scan both
// say a scan's losses through this, so they give the same lines and count.
class ScanLossReport
{
public:
    // Takes one error report of the parser; reports that are not losses (a
    // type simply not in the backup) are left out.
    void add(quint64 error);
    // The backup's decryption skipped files it could not decrypt (damaged).
    void addDecryptionSkipped();
    void clear() { m_reports.clear(); }
    bool isEmpty() const { return m_reports.isEmpty(); }
    // One line per data type (the backup itself first), in the order the
    // types were first reported; a type's reasons joined by "; ".
    QStringList lines() const;
    // A heading, then the lines.
    QString summary() const;

    // The data type's name as the data-type list shows it ("Backup" for 0).
    static QString typeName(IOSDataType type);
    // One reason in the user's words (count: items concerned, 0 unknown).
    static QString reason(quint32 code, quint32 count, IOSDataType type);

private:
    QList<quint64> m_reports;
};
