/*
 * Keeps settings in a single QSettings object that is opened on first use and shared by the whole
 * process. The accessors lock the store's mutex before calling Store::get, which picks between the
 * normal store and a test file. The typed getters convert what objectForKey returns, and the typed
 * setters go through setObject, so they need no lock of their own.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>

#include <cstdlib>
#include <memory>

// QSettings objects are reentrant, not thread-safe: one store behind one lock.
namespace {

struct Store
{
    QMutex mutex;
    std::unique_ptr<QSettings> settings;
    QString testFile;

    // The caller must hold mutex, since the first call creates settings and may set testFile. The
    // choice of file then stands until setStoreFileForTesting drops the object.
    QSettings &get()
    {
        if (!settings) {
            // A file given by setStoreFileForTesting wins over the environment variable.
            if (testFile.isEmpty() && qEnvironmentVariableIsSet("KOVAMIR_TESTING"))
                testFile = processTestFile();
            if (testFile.isEmpty())
                settings
                    = std::make_unique<QSettings>(QStringLiteral("Brennavost"), QStringLiteral("Kovamir"));
            else
                settings = std::make_unique<QSettings>(testFile, QSettings::IniFormat);
        }
        return *settings;
    }

    // Test programs never touch the user's real defaults: each process gets a
    // file of its own, removed when it exits.
    static QString processTestFile()
    {
        // A pointer that is never freed: the exit handler still reads it.
        static const QString *path = [] {
            auto *p = new QString(QDir::tempPath() + QStringLiteral("/kovamir-test-defaults-")
                + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".ini"));
            // Process ids are reused, so a file left by an earlier process with this id is cleared
            // before the first read.
            QFile::remove(*p);
            std::atexit([] { QFile::remove(processTestFile()); });
            return p;
        }();
        return *path;
    }
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    return s.get().value(key);
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    // An invalid QVariant removes the key, so contains() is false afterwards instead of finding an
    // empty value.
    if (!value.isValid())
        s.get().remove(key);
    else
        s.get().setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.get().remove(key);
}

bool UserDefaults::contains(const QString &key) const
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    return s.get().contains(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    // A stored value with no conversion to text, such as a map, reads as an empty string, just as
    // a missing key does.
    const QVariant v = objectForKey(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    // Stored as text in INI files ("true", "1"); toBool handles both.
    return objectForKey(key).toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // Text such as "12.7" is no whole number, so toLongLong fails; it is read as a double and cut
    // to 12. Text that is no number at all gives 0.
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).toMap();
}

void UserDefaults::setBool(bool value, const QString &key)
{
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(value, key);
}

void UserDefaults::synchronize()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.get().sync();
}

void UserDefaults::setStoreFileForTesting(const QString &path)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    // Pending changes are written to the old store before it is closed. The next access opens the
    // new one; with an empty path and KOVAMIR_TESTING set, that is the per-process file again.
    if (s.settings)
        s.settings->sync();
    s.settings.reset();
    s.testFile = path;
}
