/*
 * Builds the update dialog and shows the state of a download that runs elsewhere. The constructor
 * lays out headline, versions, notes, progress bar, status line and buttons, with the last states
 * hidden at first. A click on Download only emits downloadRequested; the receiver reports back
 * through downloadStarted, downloadProgress and then downloadSucceeded or downloadFailed. Colours
 * are read from VXTConfigManager once, during construction, so later changes there do not reach an
 * open dialog.
 */
#include "VXTUpdateWindow.h"

#include "VXTConfigManager.h"
#include "VXTUpdateFeed.h"

#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives "#rrggbb" for use in style sheets and drops any alpha: QColor(22, 149, 247) becomes
// "#1695f7".
QString rgb(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

VXTUpdateWindow::VXTUpdateWindow(const VXTUpdateFeed &feed, QWidget *parent)
    : PanelWindow(parent)
{
    const VXTConfigManager *config = VXTConfigManager::shared();
    setObjectName(QStringLiteral("VXTUpdateWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(NSLocalizedString(QStringLiteral("UpdateWindowTitle")));
    setTitleBar(config->windowTitleBarHeight(), config->windowTitleBarColor(),
        config->windowTitleBarShadowColor(), config->titleColor());
    setBackgroundColor(config->windowBgColor());
    setMinimumWidth(460);

    auto *headline
        = new QLabel(NSLocalizedString(QStringLiteral("UpdateHeadline")).arg(config->productName()), this);
    headline->setObjectName(QStringLiteral("updateHeadline"));
    headline->setTextFormat(Qt::PlainText);
    QFont big = headline->font();
    // A font sized in pixels reports a point size of -1; adding 2 would then make it 1 point, so
    // its size is left alone.
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() + 2);
    big.setBold(true);
    headline->setFont(big);
    headline->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(config->titleColor())));
    contentLayout()->addWidget(headline);

    auto *version = new QLabel(
        NSLocalizedString(QStringLiteral("UpdateVersionLine")).arg(feed.version, config->currentVersion()),
        this);
    version->setObjectName(QStringLiteral("updateVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(config->textColor())));
    contentLayout()->addWidget(version);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("updateNotes"));
    m_notes->setReadOnly(true);
    // The notes come from the server, so they are set as plain text and any markup in them appears
    // literally.
    m_notes->setPlainText(
        feed.notes.isEmpty() ? NSLocalizedString(QStringLiteral("UpdateNoNotes")) : feed.notes);
    m_notes->setMinimumHeight(120);
    m_notes->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; color: %2; background: white; }")
            .arg(rgb(config->borderColor()), rgb(config->titleColor())));
    // The stretch factor of 1 gives the notes the extra height when the window grows.
    contentLayout()->addWidget(m_notes, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(rgb(config->progressBackgroundColor()), rgb(config->progressColor())));
    m_progress->hide();
    contentLayout()->addWidget(m_progress);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("updateStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(config->textColor())));
    m_status->hide();
    contentLayout()->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_later = new QPushButton(NSLocalizedString(QStringLiteral("UpdateLater")), this);
    m_later->setObjectName(QStringLiteral("laterButton"));
    m_later->setStyleSheet(PanelWindow::buttonStyle(config->leftButtonColors(),
        config->leftButtonBorderColors(), config->leftButtonTitleColors(), config->buttonCornerRadius()));
    m_download = new QPushButton(NSLocalizedString(QStringLiteral("UpdateDownload")), this);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setDefault(true);
    // The fill colours are passed again as border colours, so the border blends into the button.
    m_download->setStyleSheet(PanelWindow::buttonStyle(config->rightButtonColors(),
        config->rightButtonColors(), config->rightButtonTitleColors(), config->buttonCornerRadius()));
    buttons->addWidget(m_later);
    buttons->addWidget(m_download);
    contentLayout()->addLayout(buttons);

    // Closing the dialog does not stop a running download; nothing here tells the receiver to
    // cancel.
    connect(m_later, &QPushButton::clicked, this, &QWidget::close);
    connect(m_download, &QPushButton::clicked, this, &VXTUpdateWindow::downloadRequested);
}

void VXTUpdateWindow::downloadStarted()
{
    m_download->setEnabled(false);
    // An equal minimum and maximum of 0 makes QProgressBar show a busy indicator until a total is
    // known.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_status->setText(NSLocalizedString(QStringLiteral("UpdateDownloading")));
    m_status->show();
}

void VXTUpdateWindow::downloadProgress(qint64 received, qint64 total)
{
    // An unknown total is zero or negative; the bar then stays busy, and the division is avoided.
    if (total > 0) {
        m_progress->setRange(0, 1000);
        // The bar counts thousandths because it takes int values, which large byte counts would
        // exceed: 3000000 of 12000000 bytes gives 250. The bounds hold the value at 1000 if more
        // arrives than the total promised.
        m_progress->setValue(int(qBound(qint64(0), received * 1000 / total, qint64(1000))));
    }
}

void VXTUpdateWindow::downloadSucceeded(const QString &path)
{
    // The range is set again because without a known total the bar is still in its busy state.
    m_progress->setRange(0, 1000);
    m_progress->setValue(1000);
    m_status->setText(NSLocalizedString(QStringLiteral("UpdateSaved")).arg(path));
    m_later->setText(NSLocalizedString(QStringLiteral("UpdateClose")));
    m_download->hide();
}

// Can come without downloadStarted before it, for instance when the folder cannot be made, so the
// status line is shown here too. Enabling the button allows another try.
void VXTUpdateWindow::downloadFailed(const QString &message)
{
    m_progress->hide();
    m_status->setText(message);
    m_status->show();
    m_download->setEnabled(true);
}
