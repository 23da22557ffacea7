#pragma once

#include "Results/DataDisplayViewDelegate.h"
#include "DataManager/BackupDataControl.h"
#include "DataManager/DataParser.h"
#include "DataManager/IOSDataManager.h"

#include <QObject>

// The owner of a results screen: answers its source and counts what the
// screen sends.
class TestOwner : public QObject, public DataDisplayViewDelegate
{
    Q_OBJECT
public:
    explicit TestOwner(DataDisplaySource source)
        : source(source)
    { }
    void backToPreviousPage() override { ++backs; }
    void backToHomePage() override { ++homes; }
    DataDisplaySource dataDisplaySource() override { return source; }
    void parsingEnd() override { ++ends; }

    DataDisplaySource source;
    int backs = 0;
    int homes = 0;
    int ends = 0;
};

// The device pipeline's parser object: its orchestrator is never started.
class TestDataParser : public DataParser
{
    Q_OBJECT
public:
    TestDataParser()
        : DataParser(nullptr, 1)
    {
        setBackupPath(QStringLiteral("/nonexistent/pipeline"));
    }
};

// The device pipeline's backup object: working until told to stop.
class TestBackupData : public BackupDataControl
{
public:
    bool isWorking() const override { return working; }
    bool isBackuping() const override { return working; }
    void stopBackup() override
    {
        ++stops;
        working = false;
    }
    DataParser *dataParser() const override { return parser; }
    bool decryptionSkippedDamagedFiles() const override { return skipped; }
    int lastBackupError() const override { return backupError; }

    bool working = true;
    bool skipped = false;
    int backupError = 0;
    int stops = 0;
    DataParser *parser = nullptr;
};
