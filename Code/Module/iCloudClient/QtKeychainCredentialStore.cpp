/*
 * Turns each read, write and delete into one QtKeychain job and the job's outcome into an Answer.
 * The public methods build the job under the shared service name, and run() sets the common
 * options, connects the finish handler and starts it. Jobs delete themselves after finishing, so
 * no pointer to one is kept in the store.
 */
#include "QtKeychainCredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

// Items are looked up by this service name together with the Apple ID, so changing the text would
// leave passwords already stored out of reach.
const char *const QtKeychainCredentialStore::kServiceName = "Kovamir iCloud sign-in";

namespace {

// Two job errors become Unavailable, which lets a caller tell a desktop without a keychain from a
// request that went wrong. Ok and NotFound carry no message.
CredentialStore::Answer answerOf(const QKeychain::Job *job)
{
    CredentialStore::Answer result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = CredentialStore::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = CredentialStore::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        result.status = CredentialStore::Status::Unavailable;
        result.message = QStringLiteral("No keychain service is available on this desktop (%1).")
                             .arg(job->errorString());
        break;
    default:
        result.status = CredentialStore::Status::Failed;
        result.message = job->errorString();
        break;
    }
    return result;
}

// Runs a job with the plain-file fallback off and hands its answer over on
// the GUI thread while context lives.
void run(QKeychain::Job *job, const QString &appleId, QObject *context,
    CredentialStore::Completion completion, std::function<void(CredentialStore::Answer &)> fill = {})
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(appleId);
    QPointer<QObject> guard(context);
    // Connected before start(), so the finish signal cannot be missed.
    QObject::connect(job, &QKeychain::Job::finished, context,
        [guard, completion = std::move(completion), fill = std::move(fill)](QKeychain::Job *done) {
            CredentialStore::Answer result = answerOf(done);
            // The fill step runs only after success; a failed read hands over an empty password
            // with its status.
            if (fill && result.status == CredentialStore::Status::Ok)
                fill(result);
            if (guard && completion)
                completion(result);
        });
    job->start();
}

} // namespace

void QtKeychainCredentialStore::readPassword(const QString &appleId, QObject *context, Completion completion)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    // The text exists only once the job has finished, so reading it is left to the fill step,
    // which run() calls from the finish handler.
    run(job, appleId, context, std::move(completion),
        [job](Answer &result) { result.password = job->textData(); });
}

void QtKeychainCredentialStore::writePassword(
    const QString &appleId, const QString &password, QObject *context, Completion completion)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    // The text must be set before run(), which starts the job.
    job->setTextData(password);
    run(job, appleId, context, std::move(completion));
}

void QtKeychainCredentialStore::deletePassword(
    const QString &appleId, QObject *context, Completion completion)
{
    auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    run(job, appleId, context, std::move(completion));
}
