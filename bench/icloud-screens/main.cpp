// Saves the iCloud sign-in page and the two-factor window in their states
// into a folder (default docs/screenshots), at the main window's default
// size: icloud-sign-in-empty.png, icloud-sign-in-filled.png,
// icloud-sign-in-revealed.png, icloud-sign-in-busy.png, two-factor-open.png,
// two-factor-verifying.png, two-factor-wrong-code.png,
// two-factor-links-ready.png. Run with QT_QPA_PLATFORM=offscreen.
#include "iCloud/DoubleWindowController.h"
#include "iCloud/LoginViewController.h"
#include "iCloud/SecondTicker.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/QKKeyEventTextField.h"
#include "Controls/QKUIInputView.h"
#include "iCloudClient/MemoryCredentialStore.h"

#include "QKLibrary/VXTButton.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// settle: let pending events run first (not while a sign-in's answer waits).
bool save(QWidget *widget, const QString &path, bool settle = true)
{
    if (settle)
        QApplication::processEvents();
    const bool ok = widget->grab().save(path);
    QTextStream(stdout) << (ok ? "Saved " : "Could not save ") << path << Qt::endl;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    QDir().mkpath(out.path());
    QTemporaryDir home;
    StandardPaths::setRootForTesting(home.path());
    UserDefaults::setStoreFileForTesting(home.filePath(QStringLiteral("defaults.ini")));
    auto keychain = std::make_shared<MemoryCredentialStore>();
    CredentialStore::setSharedForTesting(keychain);
    QList<ManualSecondTicker *> tickers;
    SecondTicker::setFactoryForTesting([&tickers](QObject *parent) {
        auto *ticker = new ManualSecondTicker(parent);
        tickers.append(ticker);
        return ticker;
    });
    bool ok = true;

    QWidget window;
    // The module page in the main window of the default size (1000 x 560
    // less the 37-pixel title strip).
    window.resize(1000, 560 - 37);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new LoginViewController(&window);
    layout->addWidget(page->view());
    window.show();
    page->viewDidAppear();
    ok &= save(&window, out.filePath(QStringLiteral("icloud-sign-in-empty.png")));

    page->appleIDTextField()->setText(QStringLiteral("anna.lindqvist@example.org"));
    page->passwordSecureTextField()->setText(QStringLiteral("correct horse"));
    page->remembPwd()->setState(1);
    ok &= save(&window, out.filePath(QStringLiteral("icloud-sign-in-filled.png")));
    page->showPassWordAction();
    ok &= save(&window, out.filePath(QStringLiteral("icloud-sign-in-revealed.png")));
    page->showPassWordAction();

    // Signing in: grabbed before the worker's answer is handled.
    Helper::setNetworkOverrideForTesting(1);
    UserDefaults::standard().setObject(
        home.filePath(QStringLiteral("no-store")), QStringLiteral("iCloudAccountStore"));
    page->logInButton()->click();
    ok &= save(&window, out.filePath(QStringLiteral("icloud-sign-in-busy.png")), false);
    delete page; // its answer is dropped: no box to answer

    DoubleWindowController twoFactor;
    QDialog *dialog = twoFactor.window();
    dialog->show();
    ok &= save(dialog, out.filePath(QStringLiteral("two-factor-open.png")));
    const QList<QKKeyEventTextField *> boxes = twoFactor.inputView()->textFieldArr();
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setText(QString::number((4 + i * 3) % 10));
    Helper::setNetworkOverrideForTesting(0);
    twoFactor.verifyAction();
    ok &= save(dialog, out.filePath(QStringLiteral("two-factor-verifying.png")));
    QDeadlineTimer deadline(5000);
    while (twoFactor.tipLabel()->text() != QStringLiteral("Network Abnormal!") && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    twoFactor.dealVerifyRes(-1);
    ok &= save(dialog, out.filePath(QStringLiteral("two-factor-wrong-code.png")));
    for (ManualSecondTicker *ticker : tickers)
        ticker->advance(30);
    ok &= save(dialog, out.filePath(QStringLiteral("two-factor-links-ready.png")));
    dialog->hide();
    return ok ? 0 : 1;
}
