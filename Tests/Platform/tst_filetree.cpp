/*
 * Builds small folder trees with links in a temporary folder and checks how FileTree measures,
 * copies, deletes and restricts them. Each test lays out its tree with write, adds links that
 * point outside the tree or back to its root, calls one FileTree operation, and then looks at both
 * the tree and the link targets. Sizes are small distinct numbers, so a wrong total shows which
 * file was counted or missed.
 */
#include "Foundation/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Folder sizes and copies never follow a link to a folder; what a link to a
// file counts for is the caller's choice.
class FileTreeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeCountsLinksAsAsked();
    void copySkipsLinks();
    void removeDeletesForGoodWithoutFollowingLinks();
    void restrictToOwner();

private:
    // Makes the parent folders first, because QFile creates a file but not the folders above it.
    // It returns void because the QTest check macros leave the function with a plain return on
    // failure.
    static void write(const QString &path, qsizetype bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(bytes, 'x')), bytes);
    }
};

void FileTreeTest::sizeCountsLinksAsAsked()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString tree = root.filePath(QStringLiteral("tree"));
    write(tree + QStringLiteral("/ten.bin"), 10);
    write(tree + QStringLiteral("/sub/.five"), 5);
    write(root.filePath(QStringLiteral("outside.bin")), 100);
    QVERIFY(
        QFile::link(root.filePath(QStringLiteral("outside.bin")), tree + QStringLiteral("/sub/file-link")));
    // This link leads back to the root of the tree, so a walk that followed folder links would go
    // round without end.
    QVERIFY(QFile::link(tree, tree + QStringLiteral("/sub/loop")));

    // 10 + 5 = 15: the hidden .five counts, the link to outside.bin does not. With Follow its 100
    // bytes are added, giving 115, and the loop link still adds nothing.
    QCOMPARE(FileTree::size(tree, FileTree::FileLinks::Skip), qint64(15));
    QCOMPARE(FileTree::size(tree, FileTree::FileLinks::Follow), qint64(115));
    // A path that names a file instead of a folder gives the size of that file.
    QCOMPARE(FileTree::size(tree + QStringLiteral("/ten.bin"), FileTree::FileLinks::Skip), qint64(10));
    QCOMPARE(
        FileTree::size(root.filePath(QStringLiteral("missing")), FileTree::FileLinks::Follow), qint64(0));
    QCOMPARE(FileTree::size(QString(), FileTree::FileLinks::Follow), qint64(0));
    // The folder the caller names may itself be a link.
    QVERIFY(QFile::link(tree, root.filePath(QStringLiteral("named-link"))));
    // With Skip, a link named as the root is entered and gives the 15 bytes of the tree. With
    // Follow, the same link gives 0.
    QCOMPARE(
        FileTree::size(root.filePath(QStringLiteral("named-link")), FileTree::FileLinks::Skip), qint64(15));
    QCOMPARE(
        FileTree::size(root.filePath(QStringLiteral("named-link")), FileTree::FileLinks::Follow), qint64(0));
    // A flag that is already set when the call starts gives 0, not the 15 bytes of the tree.
    std::atomic<bool> cancel {true};
    QCOMPARE(FileTree::size(tree, FileTree::FileLinks::Skip, &cancel), qint64(0));
}

void FileTreeTest::copySkipsLinks()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString tree = root.filePath(QStringLiteral("tree"));
    write(tree + QStringLiteral("/a.log"), 3);
    write(tree + QStringLiteral("/sub/b.log"), 4);
    QVERIFY(QFile::link(tree + QStringLiteral("/a.log"), tree + QStringLiteral("/sub/link.log")));
    QVERIFY(QFile::link(tree, tree + QStringLiteral("/sub/loop")));

    const QString copy = root.filePath(QStringLiteral("copy"));
    // The target folder does not exist yet, so copy has to create it and its sub folder. Leaving
    // out links does not make the result false.
    QVERIFY(FileTree::copy(tree, copy));
    QCOMPARE(QFileInfo(copy + QStringLiteral("/a.log")).size(), qint64(3));
    QCOMPARE(QFileInfo(copy + QStringLiteral("/sub/b.log")).size(), qint64(4));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/sub/link.log")));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/sub/loop")));

    // A file already at the target is not replaced, and the copy says so.
    QVERIFY(!FileTree::copy(tree, copy));
    // Unlike size with Skip, copy refuses a source that is itself a link to a folder, and it
    // leaves no empty target behind.
    QVERIFY(QFile::link(tree, root.filePath(QStringLiteral("tree-link"))));
    QVERIFY(
        !FileTree::copy(root.filePath(QStringLiteral("tree-link")), root.filePath(QStringLiteral("other"))));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("other"))));
}

void FileTreeTest::removeDeletesForGoodWithoutFollowingLinks()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString tree = root.filePath(QStringLiteral("tree"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    write(tree + QStringLiteral("/a.log"), 3);
    write(tree + QStringLiteral("/sub/.hidden"), 4);
    write(outside + QStringLiteral("/keep.log"), 5);
    // One link to a folder and one to a file, both leading out of the tree: removal has to delete
    // the links themselves and leave keep.log alone.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/sub/outside-link")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.log"), tree + QStringLiteral("/file-link")));

    QVERIFY(FileTree::remove(tree));
    // Nothing stays, not even under the name it was moved aside to, and what
    // the links pointed at is untouched.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("outside")});
    QCOMPARE(QFileInfo(outside + QStringLiteral("/keep.log")).size(), qint64(5));

    write(root.filePath(QStringLiteral("file.bin")), 2);
    QVERIFY(FileTree::remove(root.filePath(QStringLiteral("file.bin"))));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("file.bin"))));
    // A missing path and an empty one both count as success, since there is nothing left to
    // remove.
    QVERIFY(FileTree::remove(root.filePath(QStringLiteral("missing"))));
    QVERIFY(FileTree::remove(QString()));
}

void FileTreeTest::restrictToOwner()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString tree = root.filePath(QStringLiteral("tree"));
    const QString outside = root.filePath(QStringLiteral("outside.log"));
    write(tree + QStringLiteral("/a.log"), 3);
    write(tree + QStringLiteral("/sub/b.log"), 4);
    write(outside, 1);
    // Group and others may read at first, so the later checks can only pass if restrictToOwner
    // took those bits away, and outside.log has a bit it could lose.
    const QFile::Permissions open
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(outside, open));
    QVERIFY(QFile::setPermissions(tree + QStringLiteral("/a.log"), open));
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/sub/link.log")));

    QVERIFY(FileTree::restrictToOwner(tree));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The empty name stands for the root of the tree. Folders must keep the owner's execute bit,
    // because without it even the owner could not enter them.
    for (const QString &name : {QStringLiteral(""), QStringLiteral("/sub")}) {
        const QFile::Permissions mode = QFileInfo(tree + name).permissions();
        QCOMPARE(mode & others, QFile::Permissions());
        QVERIFY(mode & QFile::ExeOwner);
    }
    // Files lose the same group and other bits but must not gain the execute bit that folders
    // need, so one mode for everything would fail here.
    for (const QString &name : {QStringLiteral("/a.log"), QStringLiteral("/sub/b.log")}) {
        const QFile::Permissions mode = QFileInfo(tree + name).permissions();
        QCOMPARE(mode & others, QFile::Permissions());
        QVERIFY(!(mode & QFile::ExeOwner));
    }
    // The file a link points at is not the tree's to change.
    QCOMPARE(QFileInfo(outside).permissions() & QFile::ReadOther, QFile::ReadOther);
}

QTEST_GUILESS_MAIN(FileTreeTest)
#include "tst_filetree.moc"
