#pragma once

#include "AppKit/PanelWindow.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
struct VXTUpdateFeed;

// The update dialog: new version, its notes, Later and Download, and the
// download's progress and outcome. Coloured from VXTConfigManager.
class VXTUpdateWindow : public PanelWindow
{
    Q_OBJECT
public:
    explicit VXTUpdateWindow(const VXTUpdateFeed &feed, QWidget *parent = nullptr);

    QPushButton *laterButton() const { return m_later; }
    QPushButton *downloadButton() const { return m_download; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }

    // Download states, driven by the update manager.
    void downloadStarted();
    void downloadProgress(qint64 received, qint64 total);
    void downloadSucceeded(const QString &path);
    void downloadFailed(const QString &message);

Q_SIGNALS:
    void downloadRequested();

private:
    QLabel *m_status = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_download = nullptr;
};
