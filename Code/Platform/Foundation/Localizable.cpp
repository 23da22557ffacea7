/*
 * Looks up texts by key in ".strings" files from the application's resources. The tables of a
 * language and its fallbacks are merged into one hash at the first lookup that needs them. A
 * lookup asks the overrides first, then the merged hash, and falls back to the key itself. All
 * state sits in one object behind its mutex, and changing the language only marks the hash as
 * stale.
 */
#include "Localizable.h"

#include "private/StringsFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>

namespace {

struct Tables
{
    QMutex mutex;
    QString language; // empty: the system's
    bool loaded = false;
    QHash<QString, QString> strings;
    QHash<QString, QString> overrides;
};

Tables &tables()
{
    static Tables t;
    return t;
}

QString systemLanguage()
{
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? QStringLiteral("en") : ui.first();
}

// "zh-Hans-CN" is looked up as "zh-Hans-CN", "zh-Hans", "zh", then "en"; both
// "-" and "_" separators are tried, since folder names use either.
QStringList languageChain(const QString &language)
{
    QStringList chain;
    QString code = language;
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    while (!code.isEmpty()) {
        chain.append(code);
        // For "zh_Hans_CN" the chain becomes "zh-Hans-CN", "zh_Hans_CN", "zh-Hans", "zh_Hans",
        // "zh", "en".
        if (code.contains(QLatin1Char('-'))) {
            QString underscored = code;
            underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
            chain.append(underscored);
        }
        const qsizetype dash = code.lastIndexOf(QLatin1Char('-'));
        code = dash > 0 ? code.left(dash) : QString();
    }
    chain.append(QStringLiteral("en"));
    // "en-US" yields "en" twice, once by shortening and once as the final fallback; the first
    // place is kept.
    chain.removeDuplicates();
    return chain;
}

// The caller must hold the mutex. It is not recursive, so nothing in here may call back into
// string() or language().
void loadLocked(Tables &t)
{
    if (t.loaded)
        return;
    // Set before reading, so files that are absent or unreadable are not tried again on every
    // lookup, only after a language change.
    t.loaded = true;
    t.strings.clear();
    const QString lang = t.language.isEmpty() ? systemLanguage() : t.language;
    const QStringList chain = languageChain(lang);
    // The most specific language goes first; later tables only fill gaps.
    for (const QString &code : chain) {
        const QDir dir(QStringLiteral(":/Localizable/") + code);
        if (!dir.exists())
            continue;
        const QStringList files = dir.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QString error;
            const QList<QPair<QString, QString>> entries = StringsFile::parse(file.readAll(), &error);
            if (!error.isEmpty())
                qWarning("Localizable: %s: %s", qPrintable(file.fileName()), qPrintable(error));
            for (const auto &e : entries) {
                // The first entry for a key wins, also between files of one folder, which are read
                // in name order.
                if (!t.strings.contains(e.first))
                    t.strings.insert(e.first, e.second);
            }
        }
    }
}

} // namespace

QString Localizable::string(const QString &key)
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    auto o = t.overrides.constFind(key);
    // An override answers without loading any table, and it outlives a language change because
    // loading clears only the strings.
    if (o != t.overrides.cend())
        return o.value();
    loadLocked(t);
    return t.strings.value(key, key);
}

QString Localizable::language()
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    return t.language.isEmpty() ? systemLanguage() : t.language;
}

void Localizable::setLanguage(const QString &code)
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    t.language = code;
    // The old strings stay until the next lookup that is not overridden, which clears and reloads
    // them under the same lock.
    t.loaded = false;
}

void Localizable::setStringForTesting(const QString &key, const QString &value)
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    t.overrides.insert(key, value);
}

bool Localizable::isArabicLanguage()
{
    // Decided by the text stored under "Language", not by the language code. If no table holds
    // that key, the key itself comes back and the answer is false.
    return string(QStringLiteral("Language")) == QLatin1String("Ar");
}

bool Localizable::containsLatinLetter(const QString &text)
{
    for (QChar c : text) {
        // Only unaccented ASCII letters count, so a text of digits, punctuation or accented
        // letters alone answers false.
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return true;
    }
    return false;
}
