#pragma once

#include "Sifterkit/IOSDataParser.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

// Records every report of a parser; run() starts a scan and waits (on the
// parser's own idle condition) until its end report, then takes the reports
// the parser posted to this thread.
class ParserHarness : public QObject, public IOSDataParserDelegate
{
public:
    explicit ParserHarness(IOSDataType types = IOSDataTypeAll, bool parseDeleted = true)
    {
        parser.setDelegate(this);
        parser.setSelectedDataType(types);
        parser.setParseDeleted(parseDeleted);
    }

    void run(const QString &backup)
    {
        parser.startParseWithBackupPath(backup);
        wait();
    }
    // Waits for every start so far and takes the reports they posted.
    void wait()
    {
        parser.waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }

    void dataParseDidBegined(IOSDataParser *) override
    {
        QMutexLocker l(&mutex);
        ++begins;
    }
    void dataParserParseProgress(IOSDataParser *, float value) override
    {
        QMutexLocker l(&mutex);
        progress << value;
    }
    void dataParserDidFetchedData(IOSDataParser *, const IOSItemList &list, IOSDataType type) override
    {
        QMutexLocker l(&mutex);
        items[type] = list;
        collected[type] += list;
        ++reports[type];
    }
    void dataParserDidParseError(IOSDataParser *, quint64 error) override
    {
        QMutexLocker l(&mutex);
        errors << error;
    }
    void dataParserDidParseFinished(IOSDataParser *, quint64 code) override
    {
        QMutexLocker l(&mutex);
        finished << code;
    }

    template <typename T> QList<std::shared_ptr<T>> typed(IOSDataType type) const
    {
        QList<std::shared_ptr<T>> out;
        for (const auto &item : items.value(type)) {
            if (auto t = item_cast<T>(item))
                out << t;
        }
        return out;
    }
    bool hasError(IOSDataType type, IOSDataParserError code) const
    {
        return errors.contains(IOSDataParser::makeError(type, code));
    }

    IOSDataParser parser;
    QMutex mutex;
    int begins = 0;
    QList<float> progress;
    QHash<IOSDataType, IOSItemList> items;
    // Every item of each type over all passes (items keeps the last report).
    QHash<IOSDataType, IOSItemList> collected;
    QHash<IOSDataType, int> reports;
    QList<quint64> errors;
    QList<quint64> finished;
};
