#pragma once

#include <QByteArray>
#include <QString>

// The merge behind libmergebase, in Qt terms.
namespace SmsMerge {

struct Outcome
{
    int code = 0; // a MergebaseResult
    QByteArray result; // the result JSON when code is 0
    QString message; // what happened, for the log (no message text)
    int added = 0; // messages written
    int skipped = 0; // messages already there or unusable
};

Outcome merge(const QString &sourceBackup, const QString &restoreBackup, const QString &workFolder,
    const QByteArray &content);

} // namespace SmsMerge
