/*
 * Drives the feedback window as a user would, with key presses and mouse clicks, and lets it send
 * to a small HTTP server inside the test. The server keeps the requests, which are taken apart
 * again to compare field by field what was typed with what arrived. Settings, logs and temporary
 * files live under one temporary root that is set up once, before the first test. The
 * configuration and the feedback address are shared by the tests, so cleanup() closes the windows
 * and puts those values back after each one.
 */
#include "QKFeedback/VXFCircleProgress.h"
#include "QKFeedback/VXFConfigManager.h"
#include "QKFeedback/VXFFeedback.h"
#include "QKFeedback/VXFFeedbackWindow.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../PlatformServices/ZipEntries.h"
#include "../Support/TestHttpServer.h"
#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One field of a form as it was sent: its header lines and its raw bytes, undecoded so that binary
// content such as a picture can be compared exactly.
struct Part
{
    QByteArray headers;
    QByteArray body;
};

// The parts of a multipart/form-data body by field name.
QHash<QString, Part> multipartFields(const TestHttpServer::Request &request)
{
    QHash<QString, Part> parts;
    // The boundary may stand in quotes or not; both forms are legal in the header, so the quotes
    // are optional and kept out of the capture.
    const QRegularExpression boundaryPattern(
        QStringLiteral("boundary=\"?([^\"\\r\\n;]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = boundaryPattern.match(QString::fromLatin1(request.headers));
    if (!m.hasMatch())
        return parts;
    // In the body each boundary line has two more dashes in front than the value in the header.
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // Two dashes straight after the boundary mark the end of the form.
        if (request.body.mid(start, 2) == "--")
            break;
        // A part lasts until the next boundary. If none follows, the body was cut short and the
        // unfinished part is left out, which makes the comparison of that field fail.
        const qsizetype next = request.body.indexOf(delimiter, start);
        if (next < 0)
            break;
        QByteArray chunk = request.body.mid(start + 2, next - start - 2); // after CRLF
        // The line break before a boundary belongs to the boundary. Just one is removed, so
        // content that ends with a line break of its own keeps it.
        if (chunk.endsWith("\r\n"))
            chunk.chop(2);
        // The first empty line ends the headers; later ones are part of the content.
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        Part part {chunk.left(split), chunk.mid(split + 4)};
        const QRegularExpressionMatch name
            = QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).match(QString::fromUtf8(part.headers));
        // A part without a name is skipped. Of two parts with the same name the later one replaces
        // the earlier.
        if (name.hasMatch())
            parts.insert(name.captured(1), part);
        at = next;
    }
    return parts;
}

// Creates the folders above the file as needed and overwrites an existing file. A write that
// stores fewer bytes than given also counts as failed.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QMessageBox *thanksBox()
{
    // value(0) gives a null pointer when no such box is visible, where indexing an empty list
    // would be an error.
    return visibleWindows<QMessageBox>(QStringLiteral("VXFThanksBox")).value(0);
}

} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The paths and the settings file are moved into the temporary root before the
        // configuration is used, so the tests work with values of their own.
        StandardPaths::setRootForTesting(m_root.path());
        UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
        // The log folder: its own files, plus links out of it that must not be followed.
        m_logs = m_root.filePath(QStringLiteral("Logs"));
        QVERIFY(writeFile(m_logs + QStringLiteral("/Kovamir.log"), "line one\nline two\n"));
        // A file in a subfolder, to check that the archive keeps the relative path in its entry
        // names.
        QVERIFY(writeFile(m_logs + QStringLiteral("/iCloudLog/client.log"), "client"));
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("secret/key.txt")), "not for the server"));
        // One link to a file and one to a folder, since code that walks a folder meets the two in
        // different ways. Both lead to the same text, which sendsTheReport() looks for in the
        // archive.
        QVERIFY(QFile::link(
            m_root.filePath(QStringLiteral("secret/key.txt")), m_logs + QStringLiteral("/linked.txt")));
        QVERIFY(
            QFile::link(m_root.filePath(QStringLiteral("secret")), m_logs + QStringLiteral("/linkedFolder")));
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        VXFConfigManager *config = VXFConfigManager::shared();
        config->setLogsPath(m_logs);
        config->setTempPath(m_temp);
        config->setProductID(QStringLiteral("kovamir"));
        config->setAppVersion(QStringLiteral("1.0.0"));
        config->setDeviceType(QStringLiteral("iPhone 13 Pro"));
        config->setIOSVersion(QStringLiteral("17.4"));
    }
    // Runs after each test, also after a failed one, so a window left open cannot become the
    // window of the next test.
    void cleanup()
    {
        if (VXFFeedbackWindow *window = VXFFeedback::window())
            window->close();
        if (QMessageBox *box = thanksBox())
            box->close();
        // Objects given to deleteLater() are deleted only by an event loop, which does not run
        // between tests. Sending these events by hand removes the closed windows now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The "timed out" row shortens this shared value; left at 500 it could make a later send
        // fail.
        VXFConfigManager::shared()->setRequestTimeout(60000);
        setAddress(QByteArray());
    }

    void emailValidation_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "anna@example.com" << true;
        QTest::newRow("plus and subdomain") << "anna+kv@mail.example.co.uk" << true;
        QTest::newRow("no at") << "anna.example.com" << false;
        QTest::newRow("no domain dot") << "anna@localhost" << false;
        QTest::newRow("space") << "anna @example.com" << false;
        QTest::newRow("two ats") << "a@b@example.com" << false;
        // The text begins with a valid address, so this row fails a check that accepts a match at
        // the start instead of one of the whole string.
        QTest::newRow("header injection") << "anna@example.com\r\nBcc: x@y.z" << false;
        QTest::newRow("empty") << "" << false;
    }
    void emailValidation()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(VXFFeedbackWindow::isValidEmail(email), valid);
    }

    void oneWindowAtATime()
    {
        VXFFeedback::show();
        // A QPointer turns null if the window is deleted, so the comparison below cannot match a
        // stale address.
        QPointer<VXFFeedbackWindow> first = VXFFeedback::window();
        QVERIFY(first && first->isVisible());
        VXFFeedback::show();
        QCOMPARE(VXFFeedback::window(), first.data());
    }

    void formIsCheckedBeforeSending()
    {
        TestHttpServer server;
        server.setRoute("/feedback", {.body = "{}"});
        // The address works, so the absence of requests at the end can be put down to the form
        // check alone.
        setAddress(server.url("/feedback"));
        VXFFeedbackWindow *window = open();
        QTest::keyClicks(window->emailField(), QStringLiteral("anna@"));
        QTest::keyClicks(window->messageField(), QStringLiteral("It crashed."));
        QTest::mouseClick(window->submitButton(), Qt::LeftButton);
        QCOMPARE(window->errorText(), QStringLiteral("Please enter a valid e-mail address."));
        // The keys are added to the "anna@" already there, which completes the address. With the
        // message cleared, the second click can only complain about the message.
        QTest::keyClicks(window->emailField(), QStringLiteral("example.com"));
        window->messageField()->clear();
        QTest::mouseClick(window->submitButton(), Qt::LeftButton);
        QCOMPARE(window->errorText(), QStringLiteral("Please describe the problem or your suggestion."));
        QVERIFY(!window->isSending());
        // Counted after both clicks, so neither of the two refused forms got as far as the server.
        QCOMPARE(server.requestCount(), 0);
        // A file that is not a picture is refused.
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("notes.txt")), "plain text"));
        QVERIFY(!window->setPicturePath(m_root.filePath(QStringLiteral("notes.txt"))));
        // The message has to name the file, and the refused path must not stay selected.
        QVERIFY(window->errorText().contains(QLatin1String("notes.txt")));
        QVERIFY(window->picturePath().isEmpty());
    }

    void sendsTheReport()
    {
        TestHttpServer server;
        server.setRoute("/feedback", {.body = "{\"ok\":true}"});
        setAddress(server.url("/feedback"));
        const QString picture = m_root.filePath(QStringLiteral("screen.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));

        // The window deletes itself after a successful send; the QPointer lets the test see that.
        QPointer<VXFFeedbackWindow> window = open();
        QTest::keyClicks(window->emailField(), QStringLiteral("anna@example.com"));
        QTest::keyClicks(window->subjectField(), QStringLiteral("Scan stops"));
        QTest::keyClicks(window->messageField(), QStringLiteral("The scan stops at 40 %."));
        // Return in the message field has to start a new line and not submit the form; the body is
        // expected to carry it as a single line feed.
        QTest::keyClick(window->messageField(), Qt::Key_Return);
        QTest::keyClicks(window->messageField(), QStringLiteral("Two lines, \"quoted\"."));
        QVERIFY(window->setPicturePath(picture));
        // Logs are attached unless the user objects, so the box is checked without the test
        // touching it.
        QVERIFY(window->attachLogsBox()->isChecked());
        // The spy has to exist before the click, or a signal sent early would be missed.
        QSignalSpy finished(window.data(), &VXFFeedbackWindow::sendFinished);
        QTest::mouseClick(window->submitButton(), Qt::LeftButton);
        // The answer can be handled only once an event loop runs, so right after the click the
        // window must still be sending.
        QVERIFY(window->isSending());
        QVERIFY(window->progressCircle()->isVisible());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        // Thanked and closed.
        QTRY_VERIFY(!window);
        QVERIFY(thanksBox());
        QCOMPARE(thanksBox()->text(),
            QStringLiteral("Thank you for your feedback! We will answer you by e-mail."));

        // One click makes one request; a repeated send would deliver the report twice.
        QCOMPARE(server.requestCount(), 1);
        const TestHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // Header names may be written in any case, so the headers are lowered before the search.
        QVERIFY(request.headers.toLower().contains("content-type: multipart/form-data"));
        const QHash<QString, Part> fields = multipartFields(request);
        QCOMPARE(fields.value(QStringLiteral("email")).body, QByteArray("anna@example.com"));
        QCOMPARE(fields.value(QStringLiteral("subject")).body, QByteArray("Scan stops"));
        QCOMPARE(QString::fromUtf8(fields.value(QStringLiteral("message")).body),
            QStringLiteral("The scan stops at 40 %.\nTwo lines, \"quoted\"."));
        QCOMPARE(fields.value(QStringLiteral("productId")).body, QByteArray("kovamir"));
        QCOMPARE(fields.value(QStringLiteral("appVersion")).body, QByteArray("1.0.0"));
        QCOMPARE(fields.value(QStringLiteral("deviceType")).body, QByteArray("iPhone 13 Pro"));
        QCOMPARE(fields.value(QStringLiteral("iOSVersion")).body, QByteArray("17.4"));
        QFile pictureFile(picture);
        QVERIFY(pictureFile.open(QIODevice::ReadOnly));
        // Compared byte for byte, so the picture must be sent as it is on disk and not encoded
        // again.
        QCOMPARE(fields.value(QStringLiteral("picture")).body, pictureFile.readAll());
        QVERIFY(fields.value(QStringLiteral("picture")).headers.contains("filename=\"screen.png\""));

        // The log archive: the log folder's own files, nothing behind its links.
        const Part logs = fields.value(QStringLiteral("logs"));
        QVERIFY(logs.headers.contains("filename=\"Log.zip\""));
        const QString zipCopy = m_root.filePath(QStringLiteral("received.zip"));
        QVERIFY(writeFile(zipCopy, logs.body));
        QStringList names;
        QByteArray mainLog;
        for (const ZipEntry &entry : readZip(zipCopy)) {
            names.append(entry.name);
            if (entry.name == QLatin1String("Kovamir.log"))
                mainLog = entry.data;
            // Searches the content and not the names, so text reached through a link is found
            // under whatever name it was stored.
            QVERIFY(!entry.data.contains("not for the server"));
        }
        // The order of entries in an archive does not matter here. Sorting goes by character code,
        // which puts the capital K before the small i.
        names.sort();
        QCOMPARE(
            names, (QStringList {QStringLiteral("Kovamir.log"), QStringLiteral("iCloudLog/client.log")}));
        QCOMPARE(mainLog, QByteArray("line one\nline two\n"));
        // The archive was made inside the temporary root and is gone again.
        QVERIFY(QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void failureKeepsTheText_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no address") << "none"
                                    << "No feedback address is set up";
        QTest::newRow("refused") << "refused"
                                 << "could not be reached";
        QTest::newRow("HTTP 500") << "500"
                                  << "HTTP status 500";
        QTest::newRow("timed out") << "silent"
                                   << "did not answer in time";
    }
    void failureKeepsTheText()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        TestHttpServer server;
        // The server always answers with status 500, or not at all in the "silent" row. The "none"
        // and "refused" rows never reach it.
        server.setRoute("/feedback",
            {.status = 500, .body = "{\"error\":\"down\"}", .silent = how == QLatin1String("silent")});
        if (how == QLatin1String("refused"))
            setAddress(TestHttpServer::unusedAddress("/feedback"));
        else if (how != QLatin1String("none"))
            setAddress(server.url("/feedback"));
        // The usual 60000 would outlast the wait of 20000 below, and the test would give up before
        // the window does.
        if (how == QLatin1String("silent"))
            VXFConfigManager::shared()->setRequestTimeout(500);

        QPointer<VXFFeedbackWindow> window = open();
        // These rows are about the failed send, so no log archive is needed.
        window->attachLogsBox()->setChecked(false);
        QTest::keyClicks(window->emailField(), QStringLiteral("anna@example.com"));
        QTest::keyClicks(window->subjectField(), QStringLiteral("Subject kept"));
        QTest::keyClicks(window->messageField(), QStringLiteral("Message kept"));
        QSignalSpy finished(window.data(), &VXFFeedbackWindow::sendFinished);
        QTest::mouseClick(window->submitButton(), Qt::LeftButton);
        // Without an address the send can fail during the click itself. The signal has then
        // already been recorded, and wait() would wait in vain for a second one.
        if (finished.isEmpty())
            QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        // Unlike after a success the window has to survive, with the typed text in it, so that the
        // user can try again.
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY2(window->errorText().contains(reason), qPrintable(window->errorText()));
        QCOMPARE(window->emailField()->text(), QStringLiteral("anna@example.com"));
        QCOMPARE(window->subjectField()->text(), QStringLiteral("Subject kept"));
        QCOMPARE(window->messageField()->toPlainText(), QStringLiteral("Message kept"));
        // The form has to be ready for another attempt: button enabled, progress circle gone, and
        // no thanks shown.
        QVERIFY(window->submitButton()->isEnabled());
        QVERIFY(!window->progressCircle()->isVisible());
        QVERIFY(!thanksBox());
    }

private:
    // Shows the window and waits until it is on screen, so that the clicks and key presses that
    // follow reach it. A window that is not exposed in time gives only a warning, as the test may
    // still work; the result is null if show() made no window.
    VXFFeedbackWindow *open()
    {
        VXFFeedback::show();
        VXFFeedbackWindow *window = VXFFeedback::window();
        if (window && !QTest::qWaitForWindowExposed(window))
            qWarning("feedback window not exposed");
        return window;
    }
    // Stores the address under the settings key the tests use for it; an empty array stands for no
    // address.
    void setAddress(const QByteArray &url)
    {
        UserDefaults::standard().setObject(QString::fromLatin1(url), QStringLiteral("FeedbackURL"));
    }
    // Deletes the whole root, logs and settings file included, when the test object is destroyed.
    QTemporaryDir m_root;
    QString m_logs;
    QString m_temp;
};

// Written out instead of using a QTEST macro, because the application needs a setting before the
// tests start.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The tests close the last window again and again. With the default setting that would ask the
    // application to quit, which can end the event loops the later waits depend on.
    QApplication::setQuitOnLastWindowClosed(false);
    // Declared after the application, so it is destroyed before it.
    TestFeedback test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qkfeedback.moc"
