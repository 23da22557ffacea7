// Attachment model: folders by kind, the count of files present, the folder
// and text searches, and the export into one subfolder per kind.

#include "FileFixture.h"

#include "DataManager/IOSAttachmentModel.h"
#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSAttachmentItem.h"

#include <QTest>

using namespace FileFixture;

namespace {

// Builds a selected item by default. The size is whatever the caller passes, not the length of the
// file on disk, so tests can fix the sort order independently of contents. The extension comes
// from the display name, not from the path. Media type and thumbnail path stay unset, and tests
// that depend on them set them afterwards.
std::shared_ptr<IOSAttachmentItem> attachment(
    const QString &name, int type, const QString &localPath, qint64 size = 0, bool selected = true)
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setName(name);
    item->setType(type);
    item->setLocalPath(localPath);
    item->setSize(size);
    item->setExtension(QFileInfo(name).suffix());
    item->setSelected(selected ? 1 : 0);
    return item;
}

// Keeps list order and duplicates, so comparisons on the result check sorting as well as
// membership.
QStringList names(const IOSItemList &items)
{
    return valuesOf<IOSAttachmentItem>(items, &IOSAttachmentItem::name);
}

// Returns the first group with that name, or nullptr when none matches.
GroupItemPtr groupNamed(const GroupItemList &groups, const QString &name)
{
    for (const GroupItemPtr &group : groups) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

} // namespace

class TestAttachmentModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds tests through the private slots and pairs each one with the slot of the same
    // name plus _data, running the test once per row. Renaming one half of a pair breaks the link.
    void factoryMakesAttachmentModels_data();
    void factoryMakesAttachmentModels();
    void groupByKind_data();
    void groupByKind();
    void groupsOrderedAndCounted();
    void search_data();
    void search();
    void exportLayoutAndContents();
    void exportResult_data();
    void exportResult();
    void cancelLeavesLaterGroupsUntouched();
    void nothingSelected();
    void hostileNamesStayInside();
};

void TestAttachmentModel::factoryMakesAttachmentModels_data()
{
    QTest::addColumn<IOSDataType>("type");
    QTest::addColumn<QString>("folder");
    // The explicit IOSDataType() is needed because a value streamed into a row must have exactly
    // the column's type, and the bare enumerator may not.
    QTest::newRow("notes") << IOSDataType(IOSDataTypeNoteAttachment) << "Note Attachments";
    QTest::newRow("messages") << IOSDataType(IOSDataTypeSMSAttachment) << "Message Attachments";
    QTest::newRow("WhatsApp") << IOSDataType(IOSDataTypeWhatsAppAttachment) << "WhatsApp Attachments";
    QTest::newRow("Kik") << IOSDataType(IOSDataTypeKikAttachment) << "Kik Attachments";
    QTest::newRow("LINE") << IOSDataType(IOSDataTypeLineAttachment) << "LINE Attachments";
    QTest::newRow("Viber") << IOSDataType(IOSDataTypeViberAttachment) << "Viber Attachments";
    QTest::newRow("WeChat") << IOSDataType(IOSDataTypeWeChatAttachment) << "WeChat Attachments";
    QTest::newRow("calendar") << IOSDataType(IOSDataTypeCalendarAttachment) << "Calendar Attachments";
    QTest::newRow("reminders") << IOSDataType(IOSDataTypeReminderAttachment) << "Reminder Attachments";
}

// The scan's model set serves each attachment type with this model, and its
// export lands in the type's own folder.
void TestAttachmentModel::factoryMakesAttachmentModels()
{
    QFETCH(IOSDataType, type);
    QFETCH(QString, folder);
    IOSDataManager manager;
    IOSAttachmentModel *model = nullptr;
    for (IOSBaseModel *candidate : manager.dataModels()) {
        // A model of the right type but another class makes the cast give nullptr, so the QVERIFY
        // below catches both a missing model and a wrong class, and returns before the pointer is
        // used.
        if (candidate->type() == type)
            model = qobject_cast<IOSAttachmentModel *>(candidate);
    }
    QVERIFY(model);
    QCOMPARE(model->type(), type);

    Sandbox box;
    model->setItems({attachment("a.jpg", 1, box.makeSource("a.jpg"))});
    Recorder rec;
    rec.run(*model, box.exportFolder());
    // One entry means the export finished exactly once. The value 2 stands for every file written;
    // the rows of exportResult_data show 1 for some and 0 for none.
    QCOMPARE(rec.results, QList<qint64> {2});
    // Compares the complete listing, so a second file anywhere in the export folder fails the test
    // too.
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {folder + "/Photos/a.jpg"});
}

void TestAttachmentModel::groupByKind_data()
{
    // The kind is the item's type. The media type varies only in the rows of kind 4, where it
    // decides the folder: kind 4 with media type 2 lands with the videos, and with 0 among the
    // others.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("hasThumb");
    QTest::addColumn<QString>("group"); // empty: in no group
    QTest::addColumn<quint64>("groupType");
    QTest::newRow("photo") << 1 << 0 << true << false << PhotosFolder << quint64(1);
    QTest::newRow("kind 7 is a photo") << 7 << 0 << true << false << PhotosFolder << quint64(1);
    QTest::newRow("video") << 2 << 0 << true << false << VideosFolder << quint64(2);
    QTest::newRow("audio") << 3 << 0 << true << false << AudiosFolder << quint64(3);
    QTest::newRow("file that is a video") << 4 << 2 << true << false << VideosFolder << quint64(2);
    QTest::newRow("file that is a photo") << 4 << 1 << true << false << PhotosFolder << quint64(1);
    QTest::newRow("file that is a document") << 4 << 4 << true << false << DocumentsFolder << quint64(4);
    QTest::newRow("file of unknown media") << 4 << 0 << true << false << OthersFolder << quint64(6);
    QTest::newRow("archive") << 5 << 0 << true << false << ArchivesFolder << quint64(5);
    QTest::newRow("other kind") << 16 << 0 << true << false << OthersFolder << quint64(6);
    // A thumbnail on disk is enough to keep an item in its folder when the main file is missing.
    // Only an item with neither drops out of the groups and the count.
    QTest::newRow("thumbnail only") << 1 << 0 << false << true << PhotosFolder << quint64(1);
    QTest::newRow("neither file") << 1 << 0 << false << false << QString() << quint64(0);
}

void TestAttachmentModel::groupByKind()
{
    QFETCH(int, kind);
    QFETCH(int, mediaType);
    QFETCH(bool, hasFile);
    QFETCH(bool, hasThumb);
    QFETCH(QString, group);
    QFETCH(quint64, groupType);
    Sandbox box;
    // makeSource() creates the file and returns its path, while source() only gives a path, so the
    // second branch yields an item whose local path is set but leads nowhere.
    auto item = attachment("x", kind, hasFile ? box.makeSource("x") : box.source("missing"));
    item->setMediaType(mediaType);
    if (hasThumb)
        item->setThumbPath(box.makeSource("x.thumb"));
    IOSAttachmentModel model(IOSDataTypeSMSAttachment);
    model.setItems({item});
    const GroupItemList groups = model.groupItems();
    QCOMPARE(model.count(), group.isEmpty() ? 0 : 1);
    if (group.isEmpty()) {
        // Leaves early because groups[0] below would be out of range on an empty list.
        QVERIFY(groups.isEmpty());
        return;
    }
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0]->name(), group);
    QCOMPARE(groups[0]->type(), groupType);
}

void TestAttachmentModel::groupsOrderedAndCounted()
{
    Sandbox box;
    IOSAttachmentModel model(IOSDataTypeNoteAttachment);
    // Items are deliberately out of order in both kind and size. The "doc" entry is kind 4 with no
    // media type set, which is why it is expected under the others and not under the documents.
    model.setItems({attachment("doc", 4, box.makeSource("doc"), 5),
        attachment("small.jpg", 1, box.makeSource("s"), 10),
        attachment("gone.jpg", 1, box.source("gone"), 99), attachment("big.jpg", 1, box.makeSource("b"), 500),
        attachment("clip.mov", 2, box.makeSource("c"), 7),
        attachment("mid.jpg", 7, box.makeSource("m"), 50)});
    // Six items go in, but gone.jpg has no file behind it and is not counted.
    QCOMPARE(model.count(), 5);
    const GroupItemList groups = model.groupItems();
    // Kind order, not item order; documents of unknown media are "others".
    QCOMPARE(groupNames(groups), (QStringList {PhotosFolder, VideosFolder, OthersFolder}));
    // Within a folder the largest comes first: 500, 50, 10. The kind 7 item is sorted among the
    // photos by size, not placed after the kind 1 items.
    QCOMPARE(names(groups[0]->items()), (QStringList {"big.jpg", "mid.jpg", "small.jpg"}));
}

void TestAttachmentModel::search_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filteredGroups");
    QTest::addColumn<QString>("searchedGroup");
    QTest::addColumn<QStringList>("found");
    // Before each search the filtered groups are set to the videos alone: a
    // folder search leaves them so.
    const QStringList previous {VideosFolder};
    const QStringList all {PhotosFolder, VideosFolder, DocumentsFolder};
    // Case is ignored, so "jpg" finds IMG_1.JPG as well. The found files come in the folder's size
    // order, 40 before 10.
    QTest::newRow("folder and extension")
        << PhotosFolder << "jpg" << previous << PhotosFolder << QStringList {"shot.jpg", "IMG_1.JPG"};
    // IMG_2.png carries the size text "2 MB" and still must not be found, whereas the next row
    // finds report.pdf through the same text.
    QTest::newRow("photos are not searched by size")
        << PhotosFolder << "2 MB" << previous << PhotosFolder << QStringList {};
    QTest::newRow("documents are searched by size")
        << DocumentsFolder << "2 MB" << previous << DocumentsFolder << QStringList {"report.pdf"};
    // Empty text with a folder keeps all of that folder's files, here of sizes 40, 20 and 10.
    QTest::newRow("folder by its localized name")
        << "Photos"
        << "" << previous << PhotosFolder << QStringList {"shot.jpg", "IMG_2.png", "IMG_1.JPG"};
    // The callback is still expected once, although neither the filtered groups nor any group's
    // filtered files change.
    QTest::newRow("unknown folder changes nothing") << "Nope"
                                                    << "jpg" << previous << QString() << QStringList {};
    QTest::newRow("text picks folders by localized name")
        << ""
        << "vid" << QStringList {VideosFolder} << QString() << QStringList {};
    // Without a folder the text is matched against folder names only, so "jpg" leaves an empty
    // group list even though two files end in it.
    QTest::newRow("text does not pick files") << ""
                                              << "jpg" << QStringList {} << QString() << QStringList {};
    // Clears the earlier narrowing to the videos and brings back all three folders.
    QTest::newRow("no text, no folder") << ""
                                        << "" << all << QString() << QStringList {};
}

void TestAttachmentModel::search()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QStringList, filteredGroups);
    QFETCH(QString, searchedGroup);
    QFETCH(QStringList, found);
    Sandbox box;
    auto png = attachment("IMG_2.png", 1, box.makeSource("2"), 20);
    png->setStrSize("2 MB");
    auto pdf = attachment("report.pdf", 4, box.makeSource("r"), 30);
    pdf->setMediaType(4);
    pdf->setStrSize("2 MB");
    IOSAttachmentModel model(IOSDataTypeSMSAttachment);
    model.setItems({attachment("IMG_1.JPG", 1, box.makeSource("1"), 10), png,
        attachment("shot.jpg", 7, box.makeSource("s"), 40), attachment("clip.mov", 2, box.makeSource("c")),
        pdf});
    // These pointers are taken before the search and inspected after it, so the test also requires
    // the search to store its results in these same group objects and not in rebuilt ones.
    const GroupItemList groups = model.groupItems();
    model.setFilteredGroupItems(GroupItemList {groupNamed(groups, VideosFolder)});

    SearchCondition condition;
    condition.setFolderName(folder);
    condition.setText(text);
    int calls = 0;
    // The counter is read straight after the call, so the callback has to run before
    // searchWithCondition() returns. A deferred callback would leave it at 0.
    model.searchWithCondition(condition, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(groupNames(model.filteredGroupItems()), filteredGroups);
    // Every group is checked, not just the searched one. When searchedGroup is empty no name
    // matches, and all groups must be without filtered files.
    for (const GroupItemPtr &group : groups) {
        if (group->name() == searchedGroup)
            QCOMPARE(names(group->filteredItems()), found);
        else
            QVERIFY2(!group->hasFilteredItems(), qPrintable(group->name()));
    }
    // Only the row with neither text nor folder expects three groups. The count is then 3, the
    // number of folders, although they hold five files.
    if (filteredGroups.size() == 3)
        QCOMPARE(model.filteredCount(), 3);
}

void TestAttachmentModel::exportLayoutAndContents()
{
    Sandbox box;
    // Two sources share the name IMG.jpg but differ in length and folder, which forces a name
    // clash in the export.
    const QString small = box.makeSource("small/IMG.jpg", 100);
    const QString big = box.makeSource("big/IMG.jpg", 400);
    const QString movie = box.makeSource("movie.mov", 50);
    const QString voiceThumb = box.makeSource("voice.thumb", 20);
    const QString sticker = box.makeSource("sticker.pic", 30);
    const QString doc = box.makeSource("doc.pdf", 70);
    auto video = attachment("movie.mov", 4, movie, 50);
    video->setMediaType(2);
    // The voice file itself is never created, only its thumbnail, so the export has to fall back
    // to the thumbnail's contents.
    auto voice = attachment("voice.caf", 3, box.source("voice.caf"), 20);
    voice->setThumbPath(voiceThumb);
    IOSAttachmentModel model(IOSDataTypeSMSAttachment);
    model.setItems({attachment("IMG.jpg", 1, small, 100), attachment("IMG.jpg", 1, big, 400), video, voice,
        attachment("sticker.pic", 1, sticker, 30), attachment("doc.pdf", 4, doc, 70, false)});

    // 100 + 400 + 50 + 20 + 30 = 600. The unselected doc.pdf, 70, is left out.
    QCOMPARE(model.totalSize(), 600);
    // Selected items come back in folder order and by size within a folder, not in the order they
    // were set.
    QCOMPARE(names(model.selectedItems()),
        (QStringList {"IMG.jpg", "IMG.jpg", "sticker.pic", "movie.mov", "voice.caf"}));
    const QList<IOSAttachmentModel::GroupSelection> selected = model.selectedGroups();
    // Photos, videos and audios. The documents folder is missing because its only file is not
    // selected.
    QCOMPARE(selected.size(), 3);
    QCOMPARE(names(selected[0].first->selectedItems().value()),
        (QStringList {"IMG.jpg", "IMG.jpg", "sticker.pic"}));

    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    // Photos by size, largest first, then videos, then audios.
    QCOMPARE(rec.progress,
        (QList<QPair<qint64, qint64>> {{400, 600}, {100, 600}, {30, 600}, {50, 600}, {20, 600}}));
    const QString root = box.exportFolder() + "/Message Attachments/";
    // The larger IMG.jpg is exported first and keeps the plain name, so the smaller one becomes
    // IMG(1).jpg. The .pic photo is given the extension .png, with its bytes unchanged.
    QCOMPARE(filesBelow(root),
        (QStringList {"Audios/voice.caf", "Photos/IMG(1).jpg", "Photos/IMG.jpg", "Photos/sticker.png",
            "Videos/movie.mov"}));
    QCOMPARE(readFile(root + "Photos/IMG.jpg"), readFile(big));
    QCOMPARE(readFile(root + "Photos/IMG(1).jpg"), readFile(small));
    QCOMPARE(readFile(root + "Photos/sticker.png"), readFile(sticker));
    QCOMPARE(readFile(root + "Videos/movie.mov"), readFile(movie));
    QCOMPARE(readFile(root + "Audios/voice.caf"), readFile(voiceThumb));
}

void TestAttachmentModel::exportResult_data()
{
    // Per selected photo: "p" its file is there at export time, "m" it was
    // removed after the folders were shown, "e" removed and without any path.
    QTest::addColumn<QString>("kinds");
    // A removed file whose path is still set is reported as progress, but an item without any path
    // is not. Hence "pm" gives two calls and "pe" one, both with result 1.
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<qint64>("result");
    QTest::newRow("all there") << "pp" << 2 << qint64(2);
    QTest::newRow("one removed") << "pm" << 2 << qint64(1);
    QTest::newRow("all removed") << "mm" << 2 << qint64(0);
    // An item with no file left at all is a file not written, not a success.
    QTest::newRow("no path left") << "pe" << 1 << qint64(1);
    QTest::newRow("only no path left") << "e" << 0 << qint64(0);
}

void TestAttachmentModel::exportResult()
{
    QFETCH(QString, kinds);
    QFETCH(int, progressCalls);
    QFETCH(qint64, result);
    Sandbox box;
    IOSItemList items;
    QList<std::shared_ptr<IOSAttachmentItem>> typed;
    for (int i = 0; i < kinds.size(); ++i) {
        // Sizes fall from 10 as i grows, so the export handles the items in the order of the
        // letters in kinds.
        auto item = attachment(
            QStringLiteral("p%1.jpg").arg(i), 1, box.makeSource(QStringLiteral("p%1.jpg").arg(i)), 10 - i);
        item->setThumbPath(box.source(QStringLiteral("t%1.jpg").arg(i))); // never made
        typed.append(item);
        items.append(item);
    }
    IOSAttachmentModel model(IOSDataTypeWhatsAppAttachment);
    model.setItems(items);
    // This call has to come before the removals. It builds the folders while the files exist;
    // asked for later, they would omit items without a file, and the export would never meet them.
    QCOMPARE(model.groupItems().size(), 1); // shown while every file was there
    for (int i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'p')
            continue;
        QVERIFY(QFile::remove(typed[i]->localPath()));
        if (kinds[i] == 'e') {
            // The model holds the same shared items, so clearing the paths here reaches it without
            // another setItems().
            typed[i]->setLocalPath(QString());
            typed[i]->setThumbPath(QString());
        }
    }
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), progressCalls);
    QCOMPARE(rec.results, QList<qint64> {result});
    QCOMPARE(filesBelow(box.exportFolder() + "/WhatsApp Attachments/Photos").size(), int(kinds.count('p')));
}

void TestAttachmentModel::cancelLeavesLaterGroupsUntouched()
{
    Sandbox box;
    IOSAttachmentModel model(IOSDataTypeKikAttachment);
    model.setItems({attachment("a.jpg", 1, box.makeSource("a"), 3),
        attachment("b.jpg", 1, box.makeSource("b"), 2), attachment("c.mov", 2, box.makeSource("c"), 1)});
    Recorder rec;
    // Cancels at the first progress call. Sizes 3 and 2 put a.jpg before b.jpg, so a.jpg is the
    // one file written and the result is 1, for a partial export.
    rec.cancelAt = 1;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), 1);
    QCOMPARE(rec.results, QList<qint64> {1});
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {"Kik Attachments/Photos/a.jpg"});
    // No Videos folder may appear: a kind's subfolder is created only when the export gets to that
    // kind.
    QCOMPARE(foldersBelow(box.exportFolder()), (QStringList {"Kik Attachments", "Kik Attachments/Photos"}));
}

void TestAttachmentModel::nothingSelected()
{
    Sandbox box;
    IOSAttachmentModel model(IOSDataTypeLineAttachment);
    // The file exists and is merely unselected, so the result 0 comes from the selection and not
    // from a missing source.
    model.setItems({attachment("a.jpg", 1, box.makeSource("a"), 3, false)});
    QVERIFY(model.selectedItems().isEmpty());
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {0});
    QVERIFY(rec.progress.isEmpty());
    // Not even the outer folder for the type is created when there is nothing to write.
    QVERIFY(foldersBelow(box.exportFolder()).isEmpty());
}

void TestAttachmentModel::hostileNamesStayInside()
{
    Sandbox box;
    // Names with parent steps, an absolute path, bare dots, nothing at all, a backslash and a
    // leading dot. Each must still produce one file with a usable name.
    const QStringList hostile {
        "../../../escape.jpg", "/etc/passwd", "..", ".", "", "a/../../b.jpg", "..\\x.jpg", ".profile"};
    IOSItemList items;
    QList<QByteArray> contents;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        contents.append(readFile(source));
        // Odd positions become photos and even ones audios, so each of the two folders receives
        // four of the eight names.
        items.append(attachment(hostile[i], i % 2 ? 1 : 3, source, 1));
    }
    IOSAttachmentModel model(IOSDataTypeViberAttachment);
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    // Equal counts show that no name was skipped and that no two cleaned names overwrote each
    // other.
    QCOMPARE(written.size(), hostile.size());
    for (const QString &file : written) {
        // Exactly two slashes means type folder, kind folder, file name, with no extra level made
        // from a separator in the name.
        QVERIFY2(file.count('/') == 2 && file.startsWith("Viber Attachments/"), qPrintable(file));
        QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
        // The final names are not fixed by this test, so each copy is matched by its bytes against
        // the sources.
        QVERIFY(contents.contains(readFile(box.exportFolder() + "/" + file)));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAttachmentModel)
#include "tst_attachmentmodel.moc"
