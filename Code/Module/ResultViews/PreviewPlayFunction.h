#pragma once

#include "DataManager/DataDisplaySource.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Preview, play and single-picture export shared by the result views.
//
// Items are read by key ("localPath", "devicePath", "thumb", "thumbPath",
// "extension", "size", "name"), so any record with those properties will do.
// With the data source DataDisplaySourceDevice a file may still be on the
// device: it is copied from there, but only from the device the scan read
// (CurrentDevice::scannedDevice) while it is connected. Copies of device files live in
// the per-user temporary root, under the device's UDID and a hash of the
// whole device path, so two files of one name in different folders, or of
// different devices, never stand for each other.
//
// Every operation runs on the calling thread. getAttachmentImageWithItem and
// getItemSavePathWithDevicePath may block on a device copy and are meant for
// worker threads (the image browser asks for pictures off the GUI thread);
// the others belong to the GUI thread.
class PreviewPlayFunction
{
public:
    using PathBlock = std::function<void(const QString &path)>;

    // The item's picture; block is called once, before returning, with the
    // file it came from (empty when none): the file at "localPath", else the
    // in-memory "thumb" (path "thumbPath"), else with the device source the
    // local copy of "devicePath".
    static QImage getAttachmentImageWithItem(
        const IOSBaseItemPtr &item, DataDisplaySource dataSource, const PathBlock &block);
    // The same with the device source.
    static QImage getAttachmentImageWithItem(const IOSBaseItemPtr &item, const PathBlock &block);
    // A picture file read whole, turned by its orientation; null when path is
    // not a regular file or not a readable picture.
    static QImage readImageFile(const QString &path);
    // The size readImageFile gives for path, read from the file's header
    // without decoding the picture; invalid when the header does not tell.
    static QSize readImageFileSize(const QString &path);

    // The local copy of a file of the scanned device, copied on first use and
    // reused after; empty when the scanned device is not connected and usable,
    // the path is empty, or the copy failed. isDocument picks the documents'
    // folder instead of the pictures'. May block: not for the GUI thread.
    static QString getItemSavePathWithDevicePath(const QString &devicePath, bool isDocument);
    static QString getItemSavePathWithDevicePath(const QString &devicePath);
    // Where that copy lives for a device of udid, without copying anything.
    static QString previewPathForDevicePath(const QString &udid, const QString &devicePath, bool isDocument);

    // "Please export the file first!"
    static void attachmentPreview();

    // Copies the item's file into the temporary root behind the modal wait
    // window, then opens the copy in the desktop's media player. Returns at
    // once; the wait window comes up once the current event is handled. A
    // failed copy is told to the user instead of playing.
    static void playAudioVideoWithItem(const IOSBaseItemPtr &item, DataDisplaySource dataSource);
    // Runs a new wait window modally; returns when it closes.
    static void openExportVideoWindow();
    // Closes the wait window of the running play and opens path (when set)
    // in the media player; does nothing when no wait window is up (the user
    // cancelled it).
    static void playVideoWithPath(const QString &path);

    // Copies the file at imagePath into a folder the user picks, under one
    // safe, free name taken from the item's device path (device source) or
    // local path ("default_export.png" when there is none).
    static void exportImageActionWithItem(
        const IOSBaseItemPtr &item, DataDisplaySource dataSource, const QString &imagePath);
    // Writes the item's in-memory "thumb" as PNG into a folder the user picks,
    // named after the item's "name" (or "Kovamir_Image.png").
    static void exportImageFromNSImageInstance(const IOSBaseItemPtr &item);

    // The folder picker of both exports: a modal folder dialog (object name
    // "PreviewExportPanel") starting in the saved export folder; empty when
    // cancelled.
    static QString chooseExportFolder();
    // The saved export folder, else "Brennavost/Kovamir/" in the user's
    // documents folder (as this desktop names it).
    static QString defaultExportFolder();

    // The name a shown file is exported under, before it is made free.
    static QString exportFileName(const IOSBaseItemPtr &item, DataDisplaySource dataSource);
};
