// A cancelled export is reported as cancelled by every writer: a cancel on
// the last item still answers 1 (part), never 2 (everything written), and
// the page written so far is closed.

#include "ExportCheck.h"

#include "DataManager/IOSAttachmentModel.h"
#include "DataManager/IOSBookModel.h"
#include "DataManager/IOSCalendarModel.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSPhotoModel.h"
#include "DataManager/IOSReminderModel.h"
#include "DataManager/IOSSafariBookmarkModel.h"
#include "DataManager/IOSSafariHisrotyModel.h"
#include "DataManager/IOSSocialModel.h"
#include "DataManager/IOSVoiceMemoModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSBookItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Sifterkit/IOSSafariItem.h"
#include "Sifterkit/IOSVoiceMemoItem.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Makes the parent folders first, since the source folder that the factories write below is not
// created by the test itself. The path comes back whatever the open gave, so the call can stand
// directly inside setLocalPath().
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// Hands back the same item under its own type, so the setters of the derived class can still be
// called. The writers are tested on the selection: a model whose items lack the flag would leave
// selectedItems() empty and end the test before any export.
template <typename T> std::shared_ptr<T> selected(std::shared_ptr<T> item)
{
    item->setSelected(1);
    return item;
}

// Builds a model with selected items; files it needs go below source.
using Factory = std::function<std::unique_ptr<IOSBaseModel>(const QString &source)>;

std::unique_ptr<IOSBaseModel> withItems(std::unique_ptr<IOSBaseModel> model, const IOSItemList &items)
{
    model->setItems(items);
    return model;
}

// One entry for each kind of writer, under the name that the data function lists. The names must
// match: value() on an unknown name gives an empty std::function, and calling that throws. Each
// model gets one single top-level item, so the first progress report is also the last and a cancel
// there falls on the last item.
QHash<QString, Factory> factories()
{
    QHash<QString, Factory> all;
    all.insert("notes", [](const QString &) {
        auto note = selected(std::make_shared<IOSNoteItem>());
        note->setTitle("Groceries");
        note->setContents({QStringLiteral("milk and bread")});
        return withItems(std::make_unique<IOSNoteModel>(), {note});
    });
    all.insert("calendar", [](const QString &) {
        auto event = selected(std::make_shared<IOSCalendarItem>());
        event->setTitle("Dentist");
        return withItems(std::make_unique<IOSCalendarModel>(), {event});
    });
    all.insert("reminders", [](const QString &) {
        auto reminder = selected(std::make_shared<IOSReminderItem>());
        reminder->setTitle("Call mum");
        return withItems(std::make_unique<IOSReminderModel>(), {reminder});
    });
    all.insert("bookmarks", [](const QString &) {
        auto bookmark = selected(std::make_shared<IOSSafariItem>());
        bookmark->setTitle("News");
        bookmark->setUrl("https://example.org/");
        return withItems(std::make_unique<IOSSafariBookmarkModel>(), {bookmark});
    });
    all.insert("history", [](const QString &) {
        auto visit = selected(std::make_shared<IOSSafariHistoryItem>());
        visit->setTitle("Weather");
        visit->setUrl("https://example.org/weather");
        return withItems(std::make_unique<IOSSafariHisrotyModel>(), {visit});
    });
    all.insert("calls", [](const QString &) {
        auto call = selected(std::make_shared<IOSCallHistoryItem>());
        call->setPhone("+15550100");
        return withItems(std::make_unique<IOSCallHistoryModel>(), {call});
    });
    all.insert("contacts", [](const QString &) {
        auto contact = selected(std::make_shared<IOSContactItem>());
        contact->setDisplayName("Ann Lee");
        contact->setFirst("Ann");
        return withItems(std::make_unique<IOSContactModel>(), {contact});
    });
    all.insert("messages", [](const QString &) {
        auto message = selected(std::make_shared<IOSBaseSingleItem>());
        message->setText("see you at six");
        auto chat = selected(std::make_shared<IOSBaseSessionItem>());
        chat->setName("Ann");
        chat->setContents({message});
        return withItems(std::make_unique<IOSSocialModel>(IOSDataTypeSMS), {chat});
    });
    all.insert("voice memos", [](const QString &source) {
        auto memo = selected(std::make_shared<IOSVoiceMemoItem>());
        memo->setTitle("Idea");
        memo->setLocalPath(writeFile(source + "/memo.m4a", "memo bytes"));
        // The size is the true length of the content written above: "memo bytes" has 10 bytes.
        // Books and photos follow the same rule with 10, and the attachment's "pdf bytes" has 9.
        memo->setSize(10);
        return withItems(std::make_unique<IOSVoiceMemoModel>(), {memo});
    });
    all.insert("books", [](const QString &source) {
        auto book = selected(std::make_shared<IOSBookItem>());
        book->setName("Novel.epub");
        book->setLocalPath(writeFile(source + "/book.epub", "book bytes"));
        book->setSize(10);
        return withItems(std::make_unique<IOSBookModel>(), {book});
    });
    all.insert("photos", [](const QString &source) {
        auto photo = selected(std::make_shared<IOSPhotoItem>());
        photo->setName("IMG_0001.JPG");
        photo->setLocalPath(writeFile(source + "/IMG_0001.JPG", "jpeg bytes"));
        photo->setSize(10);
        return withItems(std::make_unique<IOSPhotoModel>(), {photo});
    });
    all.insert("message attachments", [](const QString &source) {
        auto file = selected(std::make_shared<IOSAttachmentItem>());
        file->setName("scan.pdf");
        file->setType(4);
        file->setMediaType(4);
        file->setLocalPath(writeFile(source + "/scan.pdf", "pdf bytes"));
        file->setSize(9);
        return withItems(std::make_unique<IOSAttachmentModel>(IOSDataTypeSMSAttachment), {file});
    });
    return all;
}

} // namespace

class TestExportCancel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelOnLastItemIsPart_data();
    void cancelOnLastItemIsPart();
    void contactsStopAfterCancel();
};

void TestExportCancel::cancelOnLastItemIsPart_data()
{
    QTest::addColumn<QString>("kind");
    // Each name is both the row's title and a key of factories(). A writer added there is tested
    // only once its name stands here too.
    for (const char *kind : {"notes", "calendar", "reminders", "bookmarks", "history", "calls", "contacts",
             "messages", "voice memos", "books", "photos", "message attachments"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Exports the same model twice into two folders. The first run proves that the selection can be
// written whole and answers 2, so the 1 of the second run comes from the cancel and not from an
// item that failed.
void TestExportCancel::cancelOnLastItemIsPart()
{
    QFETCH(QString, kind);
    QTemporaryDir box;
    const QString source = box.path() + "/source";
    const QString target = box.path() + "/export";
    QDir().mkpath(target);
    std::unique_ptr<IOSBaseModel> model = factories().value(kind)(source);
    QVERIFY(!model->selectedItems().isEmpty());
    // The factory returns the base type, while the export is called through IOSDataOperation. A
    // model without that interface gives null here and fails the test before the pointer is used.
    auto *operation = dynamic_cast<IOSDataOperation *>(model.get());
    QVERIFY(operation);

    // Uncancelled, the same selection is written whole.
    QTemporaryDir whole;
    // A list rather than one value, so a handler that is called twice fails as surely as one never
    // called. The comparison follows the call directly, which means that exportToLocal() has to
    // report before it returns.
    QList<qint64> results;
    operation->exportToLocal(
        whole.path(), 255, [](qint64, qint64) { return false; },
        [&results](qint64 result) { results.append(result); });
    QCOMPARE(results, QList<qint64> {2});

    // The user cancels at the one and only item.
    results.clear();
    // The counter makes the handler answer true from the first report on (1 > 0). It must stand at
    // exactly 1 afterwards: a writer that asks again after a cancel has gone on working.
    int calls = 0;
    operation->exportToLocal(
        target, 255, [&calls](qint64, qint64) { return ++calls > 0; },
        [&results](qint64 result) { results.append(result); });
    QCOMPARE(results, QList<qint64> {1});
    QCOMPARE(calls, 1);
    // Every page written so far is closed and parses.
    for (const QString &file : ExportCheck::filesBelow(target)) {
        if (!file.endsWith(".html"))
            continue;
        const ExportCheck::Page page = ExportCheck::Page::parseFile(target + "/" + file);
        QVERIFY2(page.ok() && page.isClosed(), qPrintable(file + ": " + page.unbalancedTag()));
    }
}

void TestExportCancel::contactsStopAfterCancel()
{
    // All three formats: a cancel during the page leaves the cards and the
    // table unbegun.
    QTemporaryDir box;
    IOSContactModel model;
    IOSItemList contacts;
    for (const char *name : {"Ann", "Bob", "Cy"}) {
        auto contact = selected(std::make_shared<IOSContactItem>());
        contact->setDisplayName(name);
        contact->setFirst(name);
        contacts.append(contact);
    }
    model.setItems(contacts);
    // The first report already answers true, with two more contacts and two more formats still to
    // come. A writer that ended only the page and went on would show up as a second call or as a
    // .vcf or .csv file.
    int calls = 0;
    QList<qint64> results;
    model.exportToLocal(
        box.path(), 255, [&calls](qint64, qint64) { return ++calls >= 1; },
        [&results](qint64 result) { results.append(result); });
    QCOMPARE(results, QList<qint64> {1});
    QCOMPARE(calls, 1);
    const QStringList files = ExportCheck::filesBelow(box.path());
    for (const QString &file : files)
        QVERIFY2(!file.endsWith(".vcf") && !file.endsWith(".csv"), qPrintable(file));
    // Without this an export that wrote nothing at all would pass the loop above, which only says
    // what must be missing.
    QVERIFY(std::any_of(files.cbegin(), files.cend(), [](const QString &f) { return f.endsWith(".html"); }));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Registers the resource collection by hand, which Qt needs when resources come from a static
    // library. The macro has to be used outside any namespace, as it is here in main().
    Q_INIT_RESOURCE(kovamir_resources);
    TestExportCancel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exportcancel.moc"
