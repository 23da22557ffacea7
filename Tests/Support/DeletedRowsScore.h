/*
 * Measures how well a scan recovers the deleted rows of a corpus. deletedTexts() takes the
 * marker-carrying text from items flagged as deleted, and add() matches those markers against the
 * corpus's truth and raises the counters. The counters only grow, so one score can cover several
 * corpora, and the ratios are worked out from the totals on demand.
 */
#pragma once

#include "DeletedRowsCorpus.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSDataType.h"
#include "Sifterkit/IOSVoiceMailItem.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// How a scan's deleted items compare with a corpus's truth (header only: the
// parser's records are not a dependency of the fixture library).
struct DeletedRowsScore
{
    // Each pair is a total from the truth and the part of it found; rows that are Gone enter
    // neither total.
    int whole = 0, wholeFound = 0;
    int overwritten = 0, overwrittenFound = 0;
    int reported = 0, truePositives = 0;
    // Live rows reported as deleted, and rows reported more than once.
    int liveReported = 0, duplicates = 0;

    static IOSDataType typeOf(DeletedRowsCorpus::Kind kind)
    {
        switch (kind) {
        case DeletedRowsCorpus::Kind::Messages:
            return IOSDataTypeSMS;
        case DeletedRowsCorpus::Kind::Contacts:
            return IOSDataTypeContact;
        case DeletedRowsCorpus::Kind::Calls:
            return IOSDataTypeCallHistory;
        case DeletedRowsCorpus::Kind::WhatsApp:
            return IOSDataTypeWhatsApp;
        case DeletedRowsCorpus::Kind::Voicemail:
            return IOSDataTypeVoiceMail;
        case DeletedRowsCorpus::Kind::Calendar:
            return IOSDataTypeCalendar;
        }
        return IOSDataTypeSMS;
    }

    // The text that carries a row's marker, for every item marked deleted.
    static QStringList deletedTexts(const IOSItemList &items)
    {
        QStringList texts;
        for (const auto &item : items) {
            if (auto session = item_cast<IOSBaseSessionItem>(item)) {
                // The session's own flag is not looked at: each message is judged by its own.
                for (const auto &m : session->contents())
                    if (auto message = item_cast<IOSBaseSingleItem>(m); message && message->isDeleted() == 1)
                        texts << message->text();
            } else if (item->isDeleted() != 1) {
                continue;
            } else if (auto contact = item_cast<IOSContactItem>(item)) {
                texts << contact->note();
            } else if (auto call = item_cast<IOSCallHistoryItem>(item)) {
                texts << call->name();
            } else if (auto mail = item_cast<IOSVoiceMailItem>(item)) {
                texts << mail->sender();
            } else if (auto event = item_cast<IOSCalendarItem>(item)) {
                texts << event->title();
            }
        }
        return texts;
    }

    void add(const DeletedRowsCorpus::Database &truth, const QStringList &deletedTexts)
    {
        QHash<QString, DeletedRowsCorpus::Survival> deleted;
        for (const auto &row : truth.deleted) {
            deleted.insert(row.marker, row.survival);
            whole += row.survival == DeletedRowsCorpus::Survival::Whole;
            overwritten += row.survival == DeletedRowsCorpus::Survival::Overwritten;
        }
        const QSet<QString> live(truth.live.cbegin(), truth.live.cend());
        QSet<QString> seen;
        for (const QString &text : deletedTexts) {
            ++reported;
            const QString marker = DeletedRowsCorpus::markerIn(text);
            // Only the first text with a marker is scored. Texts without one share the empty
            // marker, so from the second on they count as duplicates. The set lasts for one call,
            // so a corpus's texts belong in a single call.
            if (seen.contains(marker)) {
                ++duplicates;
                continue;
            }
            seen.insert(marker);
            if (live.contains(marker))
                ++liveReported;
            auto it = deleted.constFind(marker);
            // A live row or an unknown marker stops here, but it stays in reported and so lowers
            // the precision.
            if (it == deleted.constEnd())
                continue;
            // A reported row that is Gone still counts as correct, though in neither recall.
            ++truePositives;
            wholeFound += *it == DeletedRowsCorpus::Survival::Whole;
            overwrittenFound += *it == DeletedRowsCorpus::Survival::Overwritten;
        }
    }
    // Summing counts weighs every row alike: 1 of 2 and 9 of 10 make 10 of 12, about 0.83, not the
    // mean of 0.7.
    void add(const DeletedRowsScore &o)
    {
        whole += o.whole;
        wholeFound += o.wholeFound;
        overwritten += o.overwritten;
        overwrittenFound += o.overwrittenFound;
        reported += o.reported;
        truePositives += o.truePositives;
        liveReported += o.liveReported;
        duplicates += o.duplicates;
    }
    // With nothing to find the recall is 1. A corpus built without locateDeleted gives that too,
    // as its rows all stay Gone.
    double wholeRecall() const { return whole ? double(wholeFound) / whole : 1.0; }
    double overwrittenRecall() const { return overwritten ? double(overwrittenFound) / overwritten : 1.0; }
    // Repeats count in reported only: 10 texts with 8 hits, one live row and one repeat give 0.8.
    double precision() const { return reported ? double(truePositives) / reported : 1.0; }
};
