/*
 * Writes a sample backup into a temporary folder, has the parser read it during construction, and
 * afterwards answers lookups in the records found.
 */
#pragma once

#include "BackupFixture.h"
#include "DetailPaneSamples.h"
#include "ParserHarness.h"

#include "Sifterkit/IOSAccountItem.h"

#include <QTemporaryDir>
#include <QTest>

// A fixture backup with every sample of DetailPaneSamples, scanned once;
// the records the panes are filled with come from this scan.
class PaneScan
{
public:
    // The order matters: the samples go into the fixture, write() puts them on disk, and only then
    // can the harness read the folder.
    PaneScan()
        : harness(IOSDataTypeContact | IOSDataTypeCalendar | IOSDataTypeCalendarAttachment
            | IOSDataTypeReminder | IOSDataTypeReminderAttachment | IOSDataTypeWeChatContact)
    {
        BackupFixture fixture(dir.filePath(QStringLiteral("backup")), QStringLiteral("15.0"));
        DetailPaneSamples::addContacts(fixture);
        DetailPaneSamples::addCalendar(fixture);
        DetailPaneSamples::addReminders(fixture);
        DetailPaneSamples::addWeChat(fixture);
        fixture.write();
        harness.run(fixture.folder());
    }

    // Returns the first match, or null if there is none. Callers must name T, since it cannot be
    // deduced from a lambda.
    template <typename T>
    std::shared_ptr<T> find(IOSDataType type, const std::function<bool(const T &)> &match) const
    {
        for (const auto &item : harness.typed<T>(type)) {
            if (match(*item))
                return item;
        }
        return nullptr;
    }
    IOSItemList weChatContacts() const
    {
        IOSItemList out;
        for (const auto &account : harness.typed<IOSAccountItem>(IOSDataTypeWeChatContact))
            out += account->contacts();
        return out;
    }

    // Declared before the harness and so destroyed after it: the folder outlives its reader.
    QTemporaryDir dir;
    ParserHarness harness;
};
