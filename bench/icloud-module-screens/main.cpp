// Saves the iCloud module's data-type picker and saved-downloads list into a
// folder (default docs/screenshots), at the main window's default content size:
// icloud-select-counted.png (counts read, the saved-downloads banner shown),
// icloud-select-failed-count.png (one count could not be read),
// icloud-select-none.png (nothing chosen), icloud-saved-list.png (the list
// slid in over the picker, opened by "View saved iCloud data"),
// icloud-keychain-missing.png (the sign-in page after "Keep password" was
// ticked on a desktop without a keychain service), icloud-partly-failed.png
// (the message of a download whose notes could not be downloaded). Uses an
// account of a temporary local store.
// Run with QT_QPA_PLATFORM=offscreen.
#include "iCloud/LoginViewController.h"
#include "iCloud/RecoverFromiCloudViewController.h"
#include "iCloud/iCloudSavedSubViewController.h"
#include "iCloud/iCloudSelectViewController.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "iCloudClient/MemoryCredentialStore.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "Skyvault/iCloudMgr.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kId = QStringLiteral("anna.lindqvist@example.org");

void writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(object).toJson());
}

QJsonArray entries(int count, const QString &key)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject {{key, QStringLiteral("%1").arg(i)}});
    return list;
}

// An account with only the numbers the picker shows; the password is made
// here for this run.
void writeAccount(const QString &store, const QString &password, const QJsonObject &failures)
{
    const QString folder = QDir(store).filePath(kId);
    QDir().mkpath(folder);
    writeJson(folder + "/account.json",
        {{"passwordSha256",
             QString::fromLatin1(
                 QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex())},
            {"failures", failures}});
    writeJson(folder + "/profile.json", {{"firstName", "Anna"}, {"lastName", "Lindqvist"}});
    writeJson(folder + "/contacts.json", {{"contacts", entries(342, "contactId")}});
    writeJson(folder + "/notes.json", {{"notes", entries(57, "guid")}});
    writeJson(folder + "/calendars.json", {{"events", entries(128, "guid")}});
    writeJson(folder + "/reminders.json", {{"version", 1}, {"reminders", entries(23, "guid")}});
    writeJson(folder + "/photos.json", {{"records", entries(1204, "guid")}});
    QJsonArray files;
    for (int i = 0; i < 36; ++i)
        files.append(QJsonObject {{"type", "FILE"}, {"docwsid", QStringLiteral("D%1").arg(i)}, {"name", "f"},
            {"extension", "txt"}});
    writeJson(folder + "/drive.json", {{"nodes", QJsonObject {{"root", QJsonObject {{"items", files}}}}}});
}

void writeSaved(const QString &stamp, const QString &saveTime, int kib)
{
    const QString folder
        = iCloudLoginManager::shared()->backupPath() + QLatin1Char('/') + kId + QLatin1Char('_') + stamp;
    QDir().mkpath(folder);
    PropertyList::writeFile(folder + QStringLiteral("/BackupInfo.plist"),
        QVariantMap {{QStringLiteral("ID"), kId}, {QStringLiteral("SaveTime"), saveTime}},
        PropertyList::Format::Xml);
    QFile data(folder + QStringLiteral("/Contact.json"));
    if (data.open(QIODevice::WriteOnly))
        data.write(QByteArray(kib * 1024, 'x'));
}

bool waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool save(QWidget *widget, const QString &path)
{
    for (int i = 0; i < 5; ++i)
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
    const QString store = home.filePath(QStringLiteral("store"));
    UserDefaults::standard().setObject(store, QString::fromLatin1(kiCloudAccountStoreKey));
    auto keychain = std::make_shared<MemoryCredentialStore>();
    keychain->setAvailable(false); // a desktop without a keychain service
    CredentialStore::setSharedForTesting(keychain);
    Helper::setNetworkOverrideForTesting(1);
    iCloudSelectViewController::setAccountFailDelayForTesting(0);
    bool ok = true;
    const QString password = QString::fromLatin1(
        QCryptographicHash::hash(home.path().toUtf8(), QCryptographicHash::Md5).toHex());
    writeAccount(store, password, {});
    QDir().mkpath(iCloudLoginManager::shared()->backupPath());
    writeSaved(QStringLiteral("20260214_093011"), QStringLiteral("2026/02/14 09:30:11"), 2300);
    writeSaved(QStringLiteral("20260301_184502"), QStringLiteral("2026/03/01 18:45:02"), 5100);
    writeSaved(QStringLiteral("20260305_071540"), QStringLiteral("2026/03/05 07:15:40"), 900);
    QWidget window;
    window.resize(1000, 560 - 37); // the main window's content at its default size
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *module = new RecoverFromiCloudViewController(&window);
    layout->addWidget(module->view());
    window.show();

    // The module's first page, for a look (not one of the saved screenshots).
    if (qEnvironmentVariableIsSet("KOVAMIR_ICLOUD_SIGNIN_SHOT"))
        save(&window, qEnvironmentVariable("KOVAMIR_ICLOUD_SIGNIN_SHOT"));

    // "Keep password" ticked where no keychain runs: the note, the box unticked.
    {
        LoginViewController *page = module->loginViewController();
        page->appleIDTextField()->setText(kId);
        page->passwordSecureTextField()->setText(password);
        page->remembPwd()->click();
        ok &= waitFor([page] { return !page->keychainNote()->isHidden(); });
        ok &= save(&window, out.filePath(QStringLiteral("icloud-keychain-missing.png")));
    }

    auto signIn = [&] {
        LoginViewController *page = module->loginViewController();
        page->appleIDTextField()->setText(kId);
        page->passwordSecureTextField()->setText(password);
        page->logInAction();
        return waitFor([module] {
            return module->currentVCType() == 1 && !module->selectViewController()->isCounting();
        });
    };
    ok &= signIn();
    ok &= save(&window, out.filePath(QStringLiteral("icloud-select-counted.png")));

    module->selectViewController()->viewBtn()->click();
    ok &= waitFor([module] {
        auto *list = module->saveBoxViewController();
        return list && list->rowLabels(2).size() == 3
            && list->rowLabels(2).at(2)->text() != QLatin1String("...");
    });
    QApplication::processEvents();
    QDeadlineTimer slide(600); // the slide-in takes 0.4 s
    while (!slide.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ok &= save(&window, out.filePath(QStringLiteral("icloud-saved-list.png")));
    module->saveBoxViewController()->closeAction();

    module->selectViewController()->setupType(0);
    ok &= save(&window, out.filePath(QStringLiteral("icloud-select-none.png")));

    // A download whose notes could not be downloaded: its message, saved
    // when it shows and then answered.
    module->selectViewController()->singleOut();
    writeAccount(store, password, {{"query_note_info", QJsonObject {{"times", -1}}}});
    ok &= signIn();
    module->selectViewController()->setupType(0x8 | 0x100 | 0x400);
    bool shown = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        auto *field = box ? box->findChild<KUILinkTextField *>(QStringLiteral("messageField")) : nullptr;
        if (!field || !box->isVisible())
            return;
        if (field->stringValue().startsWith(QLatin1String("The download has ended"))) {
            ok &= save(box, out.filePath(QStringLiteral("icloud-partly-failed.png")));
            shown = true;
        }
        if (auto *button = box->findChild<QKColorButton *>(QStringLiteral("rightButton")))
            button->click();
    });
    watch.start();
    module->nextButtonAction();
    ok &= waitFor([&shown] { return shown; });
    watch.stop();
    module->displayViewControllerWithType(1);

    // A photo count the account could not answer.
    iCloudLoginManager::shared()->signout();
    module->displayViewControllerWithType(0);
    writeAccount(store, password, {{"get_item_size", QJsonObject {{"type", 1}, {"times", -1}}}});
    ok &= signIn();
    ok &= save(&window, out.filePath(QStringLiteral("icloud-select-failed-count.png")));
    iCloudLoginManager::shared()->signout();
    return ok ? 0 : 1;
}
