#pragma once

#include "AppKit/PanelWindow.h"

#include <QNetworkReply>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class VXFCircleProgress;

// The feedback form: e-mail, subject, message, an optional picture and the
// log archive. Send posts one multipart/form-data request to
// VXFConfigManager::feedbackURL with the fields "email", "subject",
// "message", "productId", "appVersion", "system", "deviceType" and
// "iOSVersion" (when known) and the files "picture" and "logs" (Log.zip of
// the log folder's own files). Success thanks the user and closes; a failure
// keeps everything typed and says what went wrong.
class VXFFeedbackWindow : public PanelWindow
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

    explicit VXFFeedbackWindow(QWidget *parent = nullptr);
    ~VXFFeedbackWindow() override;

    // The chosen picture (the Add Picture button asks for one); false with
    // the reason shown when it cannot be used.
    bool setPicturePath(const QString &path);
    QString picturePath() const { return m_picturePath; }
    bool isSending() const { return m_sending; }
    QString errorText() const;

    QLineEdit *emailField() const { return m_email; }
    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *messageField() const { return m_message; }
    QCheckBox *attachLogsBox() const { return m_attachLogs; }
    QPushButton *submitButton() const { return m_submit; }
    VXFCircleProgress *progressCircle() const { return m_circle; }

    static bool isValidEmail(const QString &email);

Q_SIGNALS:
    // ok: the server took the report; message: what the user was told.
    void sendFinished(bool ok, const QString &message);

private:
    void submit();
    void choosePicture();
    void post(const QString &zipPath, const QString &zipError);
    void replyFinished();
    void fail(const QString &message);
    void showError(const QString &message);
    void setSending(bool sending);

    QLineEdit *m_email = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QPushButton *m_pictureButton = nullptr;
    QLabel *m_pictureLabel = nullptr;
    QCheckBox *m_attachLogs = nullptr;
    QLabel *m_error = nullptr;
    VXFCircleProgress *m_circle = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QString m_picturePath;
    QString m_workFolder;
    bool m_sending = false;
    bool m_timedOut = false;
};
