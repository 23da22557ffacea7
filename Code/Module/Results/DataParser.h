#pragma once

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

#include <QString>

class DataParser;
class IOSDataManager;

// Reports of the device pipeline's parser object, on the GUI thread.
class DataParserDelegate
{
public:
    virtual ~DataParserDelegate() = default;
    virtual void dataParserDidStarted(DataParser *) {}
    virtual void dataParserProgressDidChanged(DataParser *, float /*progress*/) {}
    virtual void dataParserDidFetchedData(DataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/) {}
    virtual void dataParserDidParseFinished(DataParser *, quint64 /*code*/) {}
};

// The device pipeline's parser object (device road from iOS 13): it owns the
// orchestrator it parses with and passes that orchestrator's reports on.
// The device module implements it; the results screen only reads it.
class DataParser
{
public:
    virtual ~DataParser() = default;
    virtual IOSDataManager *dataManager() = 0;
    virtual QString backupPath() const = 0;
    virtual qint32 selectedCategory() const = 0;
    // The receiver is held weakly as a QObject and its interface.
    virtual void setDelegate(QObject *object, DataParserDelegate *delegate) = 0;
};
