#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"

#include "AppKit/WindowController.h"

#include <QLabel>
#include <QPointer>

// The About window: logo, brand and product names, version, build date, the
// web-site line (a click anywhere on it opens the home page), copyright and
// an information text. Application-modal; one at a time.
class AboutWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit AboutWindowController(QObject *parent = nullptr);
    ~AboutWindowController() override;

    // Makes the window, centres it and runs it modally; returns when it
    // closes. While one is open, a second call brings it to the front.
    static void showAboutFeldmonWindow();
    // The open one, or null.
    static AboutWindowController *current();

    QKImageView *iconView() const { return m_iconView; }
    QLabel *bandName() const { return m_bandName; }
    QLabel *productName() const { return m_productName; }
    QLabel *lblVersion() const { return m_lblVersion; }
    QLabel *lblDate() const { return m_lblDate; }
    KUILinkTextField *webURL() const { return m_webURL; }
    QLabel *lblcopyright() const { return m_lblcopyright; }
    QLabel *lblInfo() const { return m_lblInfo; }
    QLabel *lblTitle() const { return m_lblTitle; }
    int titleHeightConstraint() const { return m_titleHeight; }

    // The product name shown for a bundle name and build channel.
    static QString productNameFor(quint64 brandKind, const QString &bundleName);
    static QString brandNameFor(quint64 brandKind);

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void layoutContent();

    QPointer<QWidget> m_content;
    QPointer<QKImageView> m_iconView;
    QPointer<QLabel> m_bandName;
    QPointer<QLabel> m_productName;
    QPointer<QLabel> m_lblVersion;
    QPointer<QLabel> m_lblDate;
    QPointer<KUILinkTextField> m_webURL;
    QPointer<QLabel> m_lblcopyright;
    QPointer<QLabel> m_lblInfo;
    QPointer<QLabel> m_lblTitle;
    int m_titleHeight = 28;
};
