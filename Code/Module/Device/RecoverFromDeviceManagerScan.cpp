// The device module: the reports of both scan pages, handed to the results screen.
#include "RecoverFromDeviceManager.h"

#include "BackupData.h"
#include "DeviceAnalyViewCtr.h"
#include "DeviceAnalyViewCtrEx.h"

#include "Results/DataDisplayViewController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/VXButton.h"
#include "DataManager/DataParser.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"

#include <QDir>
#include <QStackedWidget>

// ------------------------------------------------------------ Below iOS 13

void RecoverFromDeviceManager::setupDataDisplay()
{
    DataDisplayViewController *results
        = DataDisplayViewController::replaceScreen(m_displayDataCtr, m_mainBox, this);
    // The backup path is empty at this point; deviceAnaylyViewCtrDidBackupBegin supplies it later
    // through setBackupPath. If the scan page is already gone, category 1 is used, the value
    // exportPhotoAndVoiceMemos treats as wanting both of its folders.
    results->startBackupAndParse(
        device(), QString(), m_deviceAnalyViewCtr ? m_deviceAnalyViewCtr->seletedCategory() : 1, false);
    // Home stays disabled while the scan runs; in this group of reports only
    // deviceAnaylyViewCtrDidBackupError turns it on again.
    m_homeBtn->setEnabled(false);
}

void RecoverFromDeviceManager::exportPhotoAndVoiceMemos()
{
    DataDisplayViewController *results = m_displayDataCtr;
    const IOSDevicePtr scanned = device();
    if (!results || !scanned || !m_deviceAnalyViewCtr)
        return;
    const QString serial = scanned->serialNumber();
    // The serial becomes a folder name under the backup directory, so one that isSafe rejects ends
    // the export here and neither folder is handed over.
    if (!DeviceFolderName::isSafe(serial))
        return;
    const quint32 s = quint32(m_deviceAnalyViewCtr->seletedCategory());
    const QDir folder(QDir(GlobalFunction::getBackupDir()).filePath(serial));
    // The category is a set of bits, except that the exact value 1 selects both folders. So 0x800
    // hands over Recordings only, 0x802 both, and 3 only PhotoData, because 3 contains 0x2 but is
    // not equal to 1.
    if ((s & 0x2) || (s & 0x4) || (s & 0x40000) || s == 1)
        results->deviceCamerollThubExport(folder.filePath(QStringLiteral("PhotoData")));
    if ((s & 0x800) || s == 1)
        results->deviceVoiceMemosExport(folder.filePath(QStringLiteral("Recordings")));
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidAnalyBackupBegin()
{
    m_scanStarted = true;
    setupDataDisplay();
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidExportBegin()
{
    m_homeBtn->setEnabled(false);
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidBackupBegin(const QString &path)
{
    if (!m_displayDataCtr)
        return;
    // The path has to reach the results screen before it can be shown. If the backup is already
    // complete when its path is reported, the results come to the front at once.
    m_displayDataCtr->setBackupPath(path);
    if (m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isBackUpFinished())
        showResults();
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidBackup(
    const QString &deviceFileName, const QString &localFileName)
{
    if (m_displayDataCtr)
        m_displayDataCtr->deviceBackup(deviceFileName, localFileName);
}

void RecoverFromDeviceManager::deviceAnalyViewCtrBackupProgress(float progress)
{
    if (m_displayDataCtr)
        m_displayDataCtr->deviceBackupProgress(progress);
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidAnalyFinished()
{
    showResults();
}

void RecoverFromDeviceManager::deviceAnalyViewCtrDidExportFinished()
{
    VXLog::shared()->writeData(QStringLiteral("deviceAnalyViewCtrDidExportFinished"));
    exportPhotoAndVoiceMemos();
    // The photo and voice memo folders are handed over above whatever the flags say, but the
    // finish is passed on only when both the backup and the transfer are done. If the backup is
    // still running, this report stops here and deviceAnalyViewCtrDidBackupFinished makes the same
    // test later.
    if (m_displayDataCtr && m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isBackUpFinished()
        && m_deviceAnalyViewCtr->isTransferFinished()) {
        m_displayDataCtr->deviceDidBackupFinished();
        showResults();
    }
}

void RecoverFromDeviceManager::deviceAnalyViewCtrDidBackupFinished()
{
    // Counterpart of the test in deviceAnalyViewCtrDidExportFinished: a backup that ends while the
    // transfer is still open changes nothing on screen.
    if (m_displayDataCtr && m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isBackUpFinished()
        && m_deviceAnalyViewCtr->isTransferFinished()) {
        showResults();
        m_displayDataCtr->deviceDidBackupFinished();
    }
}

void RecoverFromDeviceManager::deviceAnalyViewCtrDidBackupStop()
{
    // A stop is forwarded under the same two conditions as a finish, so the results screen hears
    // nothing while either flag is still false.
    if (m_displayDataCtr && m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isBackUpFinished()
        && m_deviceAnalyViewCtr->isTransferFinished())
        m_displayDataCtr->deviceDidBackupStop();
}

void RecoverFromDeviceManager::deviceAnaylyViewCtrDidBackupError(qint32 errorCode)
{
    if (m_displayDataCtr) {
        // While the scan page is in front the user has not seen the results, so parsing is just
        // stopped and the error code is not passed on. Once another page is in front, the results
        // screen receives the code itself.
        if (m_mainBox->currentWidget() == m_anaylyAndConnectView)
            m_displayDataCtr->stopParse();
        else
            m_displayDataCtr->deviceDidBackupError(errorCode);
    }
    // Runs even without a results screen, so a failed scan does not leave the home button
    // disabled.
    m_homeBtn->setEnabled(true);
}

void RecoverFromDeviceManager::deviceAnalyViewCtrDidExportStop()
{
    VXLog::shared()->writeData(QStringLiteral("deviceAnalyViewCtrDidExportStop"));
}

// ------------------------------------------------------------ From iOS 13

void RecoverFromDeviceManager::backupDataDidStarted(DeviceAnalyViewCtrEx *)
{
    m_scanStarted = true;
    m_homeBtn->setEnabled(false);
}

void RecoverFromDeviceManager::backupDataPrepareForBackupData(DeviceAnalyViewCtrEx *, BackupData *backupData)
{
    DataDisplayViewController *results
        = DataDisplayViewController::replaceScreen(m_displayDataCtr, m_mainBox, this);
    // The parser may be null. The results screen still gets the backup data and the null parser,
    // but the delegate and category setup are skipped.
    DataParser *parser = backupData->dataParser();
    results->setBackupData(backupData);
    results->setDataParser(parser);
    if (parser) {
        // The results screen becomes the delegate before setupDataParser runs, so it is already in
        // place for whatever the parser reports from then on.
        parser->setDelegate(results, results);
        results->setupDataParser(BackupCategory(parser->selectedCategory()));
    }
}

void RecoverFromDeviceManager::backupDataShowDataDisplay(DeviceAnalyViewCtrEx *, DataParser *)
{
    // The screen was created and wired in backupDataPrepareForBackupData; here it is only brought
    // to the front.
    showResults();
}

void RecoverFromDeviceManager::backupDataDidFinished(DeviceAnalyViewCtrEx *, qint32 result)
{
    // Done for every result value, so success and failure both give the home button back.
    m_homeBtn->setEnabled(true);
    if (m_displayDataCtr)
        m_displayDataCtr->deviceBackupFinished(result);
}
