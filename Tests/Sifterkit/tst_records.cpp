#include <QBuffer>
#include <QImage>
#include <QTest>

#include "IOSBaseSessionItem.h"
#include "IOSContactItem.h"
#include "IOSDataType.h"
#include "IOSPhotoItem.h"
#include "IOSWhatsappSingleItem.h"

class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataTypeNames_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bit");
        QTest::newRow("contact") << quint64(IOSDataTypeContact) << "Contact" << 10;
        QTest::newRow("sms") << quint64(IOSDataTypeSMS) << "SMS" << 19;
        QTest::newRow("calls") << quint64(IOSDataTypeCallHistory) << "CallHistory" << 11;
        QTest::newRow("icloud disk") << quint64(IOSDataTypeiCloudDisk) << "iCloudDisk" << 41;
        QTest::newRow("bit without a kind") << (quint64(1) << 37) << "" << 37;
        QTest::newRow("two bits") << quint64(IOSDataTypeSMS | IOSDataTypeContact) << "" << -1;
        QTest::newRow("none") << quint64(0) << "" << -1;
    }
    void dataTypeNames()
    {
        QFETCH(quint64, type);
        QFETCH(QString, name);
        QFETCH(int, bit);
        QCOMPARE(IOSDataTypeName(type), name);
        QCOMPARE(IOSDataTypeBitNumber(type), bit);
    }

    void valueForKey()
    {
        IOSPhotoItem photo;
        photo.setName(QStringLiteral("IMG_0001.JPG"));
        photo.setIsDeleted(-1);
        QCOMPARE(photo.valueForKey(QStringLiteral("name")).toString(), QStringLiteral("IMG_0001.JPG"));
        QCOMPARE(photo.valueForKey(QStringLiteral("isDeleted")).toLongLong(), -1);
        // A property the record has but left empty is valid and empty; an unknown key is invalid.
        QVERIFY(photo.valueForKey(QStringLiteral("localPath")).isValid());
        QVERIFY(photo.valueForKey(QStringLiteral("localPath")).toString().isEmpty());
        QVERIFY(!photo.valueForKey(QStringLiteral("phoneNumber")).isValid());
        QCOMPARE(QString::fromLatin1(photo.className()), QStringLiteral("IOSPhotoItem"));

        IOSWhatsappSingleItem message;
        message.setNoticeType(21);
        message.setText(QStringLiteral("hi"));
        QCOMPARE(message.valueForKey(QStringLiteral("noticeType")).toInt(), 21);
        QCOMPARE(message.valueForKey(QStringLiteral("text")).toString(), QStringLiteral("hi"));
        QVERIFY(message.isKindOf<IOSBaseSingleItem>());
        QVERIFY(!message.isMemberOf<IOSBaseSingleItem>());
    }

    void contactPictureDecodedOnDemand()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        IOSContactItem contact;
        QVERIFY(contact.image().isNull());
        contact.setImageData(png);
        QCOMPARE(contact.image().size(), QSize(4, 3));
        contact.setImageData(QByteArrayLiteral("not a picture"));
        QVERIFY(contact.image().isNull());
    }
};

int runRecordTests(int argc, char **argv)
{
    TestRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
