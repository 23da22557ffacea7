#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The export entry point of a model. A model that can export derives from
// this interface; the export driver asks with dynamic_cast.
class IOSDataOperation
{
public:
    // (amount handled since the last call, total or 0) -> true when the user
    // cancelled: the model then writes nothing more.
    using ProgressHandler = std::function<bool(qint64 amount, qint64 total)>;
    // 0 nothing written, 1 part written, 2 everything written.
    using CompletionHandler = std::function<void(qint64 result)>;

    enum ExportResult : qint64 { ExportNothing = 0, ExportPart = 1, ExportAll = 2 };

    // The answer of a run the user cancelled is never "everything written":
    // what was written before the cancel counts as a part.
    static qint64 resultAfterCancel(qint64 result, bool cancelled)
    {
        return cancelled && result == ExportAll ? ExportPart : result;
    }

    virtual ~IOSDataOperation() = default;

    // Writes the selected items below path in the formats of type (255: every
    // format). Runs on the caller's (background) thread; progressHandler is
    // called after each item, completionHandler once when the model stops.
    virtual void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler)
        = 0;
};
