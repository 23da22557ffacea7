#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QDateTime>

// The voicemails a scan found: searched by sender, date and duration texts,
// ordered newest first, and exported as audio files copied into one folder
// named after the type. Progress is one unit per voicemail.
class IOSVoiceMailModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSVoiceMailModel(IOSDataType type = IOSDataTypeVoiceMail, QObject *parent = nullptr);

    // Number of selected voicemails.
    qint64 totalSize() const override;

    // Keeps the voicemails whose sender, date or duration text contains the
    // condition's text; the state, SIM, account and folder are not read.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Copies the selected voicemails into <path>/<localized "Voicemail"> as
    // "<sender>_<date text>.m4a". Nothing selected: nothing happens and
    // completionHandler is not called.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Whether a voicemail matches the search text (empty text: yes).
    bool _voiceMail(const IOSBaseItemPtr &item, const QString &text) const;

    // The file name a voicemail is exported under: "<sender>_<date>.m4a" with
    // slashes and colons made hyphens. Without a sender: the device path's
    // file name (backup files are stored under hashed names without an
    // extension), else the local file's.
    static QString exportName(const QString &sender, const QString &strDate,
        const QString &source = QString(), const QString &devicePath = QString());
};
