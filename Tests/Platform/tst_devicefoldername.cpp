// Which texts a device reports may name a folder: only those that can never
// be empty, climb out of the folder they are joined to, or hold a separator.

#include "Foundation/DeviceFolderName.h"

#include <QTest>

class TestDeviceFolderName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("safe");
        QTest::newRow("UDID of a newer device") << "00008030-001A2C3E0E38802E" << true;
        QTest::newRow("40-digit UDID") << "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678" << true;
        QTest::newRow("serial number") << "F2LXK0ABCD12" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("slash") << "abc/def" << false;
        QTest::newRow("climbs out") << "../home" << false;
        QTest::newRow("backslash") << "abc\\def" << false;
        QTest::newRow("space") << "abc def" << false;
        QTest::newRow("wildcard") << "abc*" << false;
        QTest::newRow("letter beyond ASCII") << QStringLiteral("abc\u00e9") << false;
        QTest::newRow("full-width digit") << QStringLiteral("\uff11") << false;
        QTest::newRow("NUL inside") << QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("c"))
                                    << false;
    }

    void isSafe()
    {
        QFETCH(QString, text);
        QFETCH(bool, safe);
        QCOMPARE(DeviceFolderName::isSafe(text), safe);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFolderName)
#include "tst_devicefoldername.moc"
