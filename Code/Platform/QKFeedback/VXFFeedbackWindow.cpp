/*
 * Shows the feedback form and sends it as one multipart POST. submit checks the input, then calls
 * post directly or first has the logs zipped on a worker thread, whose end calls post on the GUI
 * thread. post builds the body and starts the deadline; replyFinished judges the answer and either
 * closes the window or calls fail. m_sending bars a second submit while one is under way, m_reply
 * marks the running request, and m_workFolder names the archive's folder until it is removed. Bad
 * input only shows an error; attempts that get past it report through sendFinished.
 */
#include "VXFFeedbackWindow.h"

#include "VXFCircleProgress.h"
#include "VXFConfigManager.h"

#include "CrashReporter/CrashReporter.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(QStringLiteral("[feedback] ") + text);
}

// Gives #rrggbb for the style sheets; alpha is dropped, so a translucent colour comes out opaque.
QString hex(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// The name is put between quotes unescaped, so pass plain literals without quotes. The value
// travels in the part's body as UTF-8 and may contain line breaks.
void addField(QHttpMultiPart *multi, const QString &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(
        QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    multi->append(part);
}

// Streams the file from disk: the part only refers to the open QFile, which must therefore live
// until the upload ends. On false nothing was appended, and the caller gives up the whole body.
bool addFile(QHttpMultiPart *multi, const QString &name, const QString &path, const QString &fileName,
    const QString &type)
{
    // Owned by the multipart, so it goes away with it, whether after the upload or when the caller
    // deletes the body on failure.
    auto *file = new QFile(path, multi);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    QString safeName = fileName;
    // A quote, backslash or control character would break the quoted file name in the header;
    // a"b.png goes out as ab.png.
    safeName.remove(QRegularExpression(QStringLiteral("[\"\\\\\\x00-\\x1f\\x7f]")));
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, safeName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, type);
    part.setBodyDevice(file);
    multi->append(part);
    return true;
}

} // namespace

VXFFeedbackWindow::VXFFeedbackWindow(QWidget *parent)
    : PanelWindow(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    const VXFConfigManager *config = VXFConfigManager::shared();
    setObjectName(QStringLiteral("VXFFeedbackWindow"));
    // Closing destroys the window, so the destructor is also what stops an upload still running at
    // that time.
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(loc("FeedbackTitle"));
    setTitleBar(config->windowTitleBarHeight(), config->windowTitleBarColor(),
        config->windowTitleBarShadowColor(), config->titleColor());
    setBackgroundColor(config->windowBgColor());
    setMinimumWidth(520);

    QFont textFont = font();
    textFont.setPointSizeF(config->textFontSize());
    setFont(textFont);
    const QString field = QStringLiteral(
        "border: 1px solid %1; border-radius: %2px; padding: 4px; color: %3; background: white;")
                              .arg(hex(config->borderColor()))
                              .arg(config->buttonCornerRadius())
                              .arg(hex(config->textColor()));

    auto *intro = new QLabel(loc("FeedbackIntro"), this);
    intro->setObjectName(QStringLiteral("feedbackIntro"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    // Starts from the window's font set above, so only the size differs.
    QFont subtitle = font();
    subtitle.setPointSizeF(config->subtitleFontSize());
    intro->setFont(subtitle);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(hex(config->subtitleColor())));
    contentLayout()->addWidget(intro);

    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(loc("FeedbackEmailPlaceholder"));
    // The same limit as in isValidEmail.
    m_email->setMaxLength(254);
    m_email->setStyleSheet(field);
    contentLayout()->addWidget(m_email);

    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("subjectField"));
    m_subject->setPlaceholderText(loc("FeedbackSubjectPlaceholder"));
    m_subject->setMaxLength(200);
    m_subject->setStyleSheet(field);
    contentLayout()->addWidget(m_subject);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setPlaceholderText(loc("FeedbackMessagePlaceholder"));
    m_message->setMinimumHeight(140);
    // The selector keeps border and padding on the editor itself; bare declarations would also
    // reach its child widgets, such as the scroll bars.
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(field));
    contentLayout()->addWidget(m_message, 1);

    auto *pictureRow = new QHBoxLayout;
    m_pictureButton = new QPushButton(loc("FeedbackAddPicture"), this);
    m_pictureButton->setObjectName(QStringLiteral("pictureButton"));
    m_pictureButton->setStyleSheet(PanelWindow::buttonStyle(config->addImgButtonColors(),
        config->addImgButtonBorderColors(), config->addImgButtonTitleColors(), config->buttonCornerRadius()));
    pictureRow->addWidget(m_pictureButton);
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    // File names come from the user's disk; plain text keeps one that looks like markup from being
    // rendered. The error label does the same, as its messages can contain such names.
    m_pictureLabel->setTextFormat(Qt::PlainText);
    m_pictureLabel->setStyleSheet(QStringLiteral("color: %1;").arg(hex(config->placeHolderColor())));
    pictureRow->addWidget(m_pictureLabel, 1);
    contentLayout()->addLayout(pictureRow);

    m_attachLogs = new QCheckBox(loc("FeedbackAttachLogs"), this);
    m_attachLogs->setObjectName(QStringLiteral("attachLogsBox"));
    m_attachLogs->setChecked(true);
    m_attachLogs->setStyleSheet(QStringLiteral("color: %1;").arg(hex(config->textColor())));
    contentLayout()->addWidget(m_attachLogs);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(hex(config->errorColor())));
    m_error->hide();
    contentLayout()->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_circle = new VXFCircleProgress(this);
    m_circle->setObjectName(QStringLiteral("progressCircle"));
    m_circle->setColors(config->circleProgressBgColor(), config->circleProgressColor());
    m_circle->hide();
    buttons->addWidget(m_circle);
    buttons->addStretch(1);
    m_cancel = new QPushButton(loc("FeedbackCancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setStyleSheet(PanelWindow::buttonStyle(config->leftButtonColors(),
        config->leftButtonBorderColors(), config->leftButtonTitleColors(), config->buttonCornerRadius()));
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(loc("FeedbackSend"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setStyleSheet(PanelWindow::buttonStyle(config->submitButtonColors(),
        config->submitButtonColors(), config->submitButtonTitleColors(), config->buttonCornerRadius()));
    buttons->addWidget(m_submit);
    contentLayout()->addLayout(buttons);

    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        // Set before the abort, which may emit finished before it returns; replyFinished reads the
        // flag to tell a timeout from a network error.
        m_timedOut = true;
        m_reply->abort();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_submit, &QPushButton::clicked, this, &VXFFeedbackWindow::submit);
    connect(m_pictureButton, &QPushButton::clicked, this, &VXFFeedbackWindow::choosePicture);
}

VXFFeedbackWindow::~VXFFeedbackWindow()
{
    if (m_reply)
        m_reply->abort();
    // Still set when no reply came to clear it, for example after the picture could not be opened.
    if (!m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
}

// Checks the form only, not whether the mailbox exists. The part before the @ takes ASCII
// characters only. The domain needs at least two labels, each of 1 to 63 characters (one, up to 61
// more, one) with no hyphen at either end, so user@localhost fails for want of a dot.
bool VXFFeedbackWindow::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QString VXFFeedbackWindow::errorText() const
{
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

void VXFFeedbackWindow::choosePicture()
{
    const QString path = QFileDialog::getOpenFileName(this, loc("FeedbackAddPicture"), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp)"));
    // A cancelled dialog returns an empty path, which setPicturePath would take as a request to
    // drop the current picture.
    if (!path.isEmpty())
        setPicturePath(path);
}

// An empty path removes the picture and counts as success. A rejected file leaves an earlier
// choice in place, since m_picturePath changes only after the checks.
bool VXFFeedbackWindow::setPicturePath(const QString &path)
{
    if (path.isEmpty()) {
        m_picturePath.clear();
        m_pictureLabel->clear();
        return true;
    }
    const QFileInfo info(path);
    QImageReader reader(path);
    // A file of exactly kMaxPictureBytes still passes. canRead looks for a supported format by
    // content and does not decode the whole picture.
    if (!info.isFile() || info.size() > kMaxPictureBytes || !reader.canRead()) {
        showError(loc("FeedbackPictureUnusable").arg(info.fileName()));
        return false;
    }
    // Stored as absolute because post opens the file again later, when the working directory may
    // have changed.
    m_picturePath = info.absoluteFilePath();
    m_pictureLabel->setText(info.fileName());
    m_error->clear();
    m_error->hide();
    return true;
}

void VXFFeedbackWindow::showError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

// Switches the form between editing and sending. The inputs must stay locked for the whole send,
// because post reads them only after the archive is done. Cancel is left enabled, so the user can
// close the window meanwhile.
void VXFFeedbackWindow::setSending(bool sending)
{
    m_sending = sending;
    m_submit->setEnabled(!sending);
    m_pictureButton->setEnabled(!sending);
    m_email->setReadOnly(sending);
    m_subject->setReadOnly(sending);
    m_message->setReadOnly(sending);
    m_attachLogs->setEnabled(!sending);
    // Begins as a spinner, since zipping reports no progress; the first usable uploadProgress
    // turns it into a filling ring.
    m_circle->setProgress(-1);
    m_circle->setVisible(sending);
}

void VXFFeedbackWindow::submit()
{
    if (m_sending)
        return;
    const QString email = m_email->text().trimmed();
    if (!isValidEmail(email)) {
        showError(loc("FeedbackBadEmail"));
        m_email->setFocus();
        return;
    }
    if (m_message->toPlainText().trimmed().isEmpty()) {
        showError(loc("FeedbackNoMessage"));
        m_message->setFocus();
        return;
    }
    // Tested before the form is locked and the logs are zipped. An unset address gives an invalid
    // QUrl and ends here.
    const QUrl url(VXFConfigManager::shared()->feedbackURL(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // Unlike the two input errors above, this goes through fail, so it is also logged and
        // announced by sendFinished.
        fail(loc("FeedbackNoAddress"));
        return;
    }
    m_error->clear();
    m_error->hide();
    setSending(true);

    if (!m_attachLogs->isChecked()) {
        post(QString(), QString());
        return;
    }
    // The archive is made off the GUI thread, in a private folder of the
    // temporary root, and removed once the report is sent.
    if (m_workFolder.isEmpty() || !QFileInfo(m_workFolder).isDir()) {
        // QTemporaryDir does not create missing parent folders, so the root has to exist first.
        QDir().mkpath(VXFConfigManager::shared()->tempPath());
        QTemporaryDir work(VXFConfigManager::shared()->tempPath() + QStringLiteral("/Feedback-XXXXXX"));
        // The folder must outlive this local object; from here on the window removes it, in
        // replyFinished or in the destructor.
        work.setAutoRemove(false);
        m_workFolder = work.isValid() ? work.path() : QString();
    }
    if (m_workFolder.isEmpty()) {
        fail(loc("FeedbackLogsFailed"));
        return;
    }
    const QString logs = VXFConfigManager::shared()->logsPath();
    const QString zip = m_workFolder + QStringLiteral("/Log.zip");
    // finished is delivered on the GUI thread, so post may use the widgets. The job itself holds
    // only copies of the two paths, never the window, and as the window is parent and context, the
    // handler does not run once it is gone.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, zip] {
        const bool ok = watcher->result();
        watcher->deleteLater();
        post(ok ? zip : QString(), ok ? QString() : loc("FeedbackLogsFailed"));
    });
    watcher->setFuture(QtConcurrent::run([logs, zip] { return CrashReporter::zipFolder(logs, zip); }));
}

// An error text ends the attempt, a path attaches the archive, and both empty means a report
// without logs. The form is locked on entry, so an early exit has to go through fail or it would
// stay locked.
void VXFFeedbackWindow::post(const QString &zipPath, const QString &zipError)
{
    if (!zipError.isEmpty())
        return fail(zipError);
    const VXFConfigManager *config = VXFConfigManager::shared();
    const QUrl url(config->feedbackURL(), QUrl::StrictMode);
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    addField(multi, QStringLiteral("email"), m_email->text().trimmed());
    addField(multi, QStringLiteral("subject"), m_subject->text().trimmed());
    addField(multi, QStringLiteral("message"), m_message->toPlainText());
    addField(multi, QStringLiteral("productId"), config->productID());
    addField(multi, QStringLiteral("appVersion"), config->appVersion());
    addField(multi, QStringLiteral("system"), QSysInfo::prettyProductName());
    if (!config->deviceType().isEmpty())
        addField(multi, QStringLiteral("deviceType"), config->deviceType());
    if (!config->iOSVersion().isEmpty())
        addField(multi, QStringLiteral("iOSVersion"), config->iOSVersion());
    if (!m_picturePath.isEmpty()) {
        // The format is read from the content, not the extension: a PNG named photo.jpg is sent as
        // image/png.
        const QString type
            = QStringLiteral("image/") + QString::fromLatin1(QImageReader::imageFormat(m_picturePath));
        if (!addFile(
                multi, QStringLiteral("picture"), m_picturePath, QFileInfo(m_picturePath).fileName(), type)) {
            // Not yet handed to a reply, so it is freed here, along with the files opened as its
            // children.
            delete multi;
            return fail(loc("FeedbackPictureUnusable").arg(QFileInfo(m_picturePath).fileName()));
        }
    }
    if (!zipPath.isEmpty()
        && !addFile(multi, QStringLiteral("logs"), zipPath, QStringLiteral("Log.zip"),
            QStringLiteral("application/zip"))) {
        delete multi;
        return fail(loc("FeedbackLogsFailed"));
    }
    QNetworkRequest request(url);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A flag left over from an earlier attempt would make this one be reported as timed out.
    m_timedOut = false;
    QNetworkReply *reply = m_network->post(request, multi);
    // The network manager does not take ownership of the body, which must last as long as the
    // reply reads from it; as its child it is deleted with it.
    multi->setParent(reply);
    m_reply = reply;
    // User info and query are left out, since they may carry credentials that do not belong in a
    // log.
    logLine(
        QStringLiteral("sending to %1").arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    // The total can be -1 for an unknown size, or 0; the test skips both and so avoids a division
    // by zero. 512 of 2048 bytes sets the ring to 0.25.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0)
            m_circle->setProgress(double(sent) / double(total));
    });
    // The answer is not needed; a server that keeps talking is cut off.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > 64 * 1024)
            reply->abort();
        else
            reply->skip(reply->bytesAvailable());
    });
    connect(reply, &QNetworkReply::finished, this, &VXFFeedbackWindow::replyFinished);
    m_deadline->start(config->requestTimeout());
}

void VXFFeedbackWindow::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_deadline->stop();
    reply->deleteLater();
    // Cleared before fail or close, so that the destructor finds no request to abort. The local
    // pointer stays usable, as deleteLater waits for the event loop.
    m_reply = nullptr;
    // Removed after success and failure alike; another attempt makes a new folder and a new
    // archive.
    if (!m_workFolder.isEmpty()) {
        QDir(m_workFolder).removeRecursively();
        m_workFolder.clear();
    }
    // Zero when no HTTP answer arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order decides the message. An aborted reply carries an error too, so the timeout comes
    // first; Qt also sets an error for a status such as 404, so the status is tested before it.
    // The last test catches codes outside 200 to 299 that Qt does not treat as errors.
    if (m_timedOut)
        return fail(loc("FeedbackTimedOut"));
    if (status >= 400)
        return fail(loc("FeedbackHttpError").arg(status));
    if (reply->error() != QNetworkReply::NoError)
        return fail(loc("FeedbackUnreachable").arg(reply->errorString()));
    if (status < 200 || status >= 300)
        return fail(loc("FeedbackHttpError").arg(status));
    setSending(false);
    logLine(QStringLiteral("sent"));
    const QString thanks = loc("FeedbackThanks");
    // Made without a parent, because this window closes below and would take a child box with it;
    // the box deletes itself when dismissed.
    auto *box = new QMessageBox(QMessageBox::Information, loc("FeedbackTitle"), thanks, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("VXFThanksBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    Q_EMIT sendFinished(true, thanks);
    close();
}

// Common end of a failed attempt: it unlocks the form and leaves the typed text and the picture in
// place, so the user can send again from the same window.
void VXFFeedbackWindow::fail(const QString &message)
{
    logLine(message);
    setSending(false);
    showError(message);
    Q_EMIT sendFinished(false, message);
}
