#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The voice memos a scan found: searched by title, date, size and duration
// texts, ordered newest first, and exported as audio files copied into one
// folder named after the type. Progress is reported in bytes.
class IOSVoiceMemoModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSVoiceMemoModel(IOSDataType type = IOSDataTypeVoiceMemo, QObject *parent = nullptr);

    // Bytes of the selected memos.
    qint64 totalSize() const override;

    // Keeps the memos whose title, date, size or duration text contains the
    // condition's text; the state, SIM, account and folder are not read.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest first, undated last (the voicemail order).
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Copies the selected memos into <path>/<localized "Voice Memos"> under
    // their titles. Nothing selected: nothing happens and completionHandler is
    // not called.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Whether a memo matches the search text (empty text: yes).
    bool _voiceMemo(const IOSBaseItemPtr &item, const QString &text) const;

    // The file name a memo is exported under: its title, with the recording's
    // extension added when the title does not already end with it, so the
    // copy still opens as audio. The extension is the local file's, or the
    // device path's when the local file has none (backup files are stored
    // under hashed names). Without a title: the device path's file name, else
    // the local file's.
    static QString exportName(
        const QString &title, const QString &source, const QString &devicePath = QString());
};
