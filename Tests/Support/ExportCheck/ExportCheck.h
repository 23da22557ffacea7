#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// Exported pages read back with a real HTML parser (libxml2), for tests.
namespace ExportCheck {

// One element of a parsed page, with what tests ask of it.
struct Element
{
    QString tag; // lower case
    QMap<QString, QString> attributes; // unescaped values
    QString text; // the text of the element and its descendants
    QStringList ancestors; // tags from the parent up to the root
    QList<QMap<QString, QString>> ancestorAttributes; // same order as ancestors
    QStringList childTags; // element children, in order
    int index = 0; // document order
};

class Page
{
public:
    // Parses the file; ok() tells whether it could be read at all. Every
    // error or warning of the parser is kept in errors().
    static Page parseFile(const QString &path);
    static Page parseText(const QByteArray &html);

    bool ok() const { return m_ok; }
    QStringList errors() const { return m_errors; }
    QString path() const { return m_path; }
    // The raw bytes of the file.
    QByteArray raw() const { return m_raw; }

    // Every element in document order.
    const QList<Element> &elements() const { return m_elements; }
    QList<Element> elements(const QString &tag) const;
    // Elements whose own text (descendants included) equals text exactly.
    QList<Element> elementsWithText(const QString &tag, const QString &text) const;
    // The whole text of the document.
    QString text() const { return m_text; }
    bool containsText(const QString &needle) const { return m_text.contains(needle); }

    // Every src and href value, in document order.
    QStringList references() const;
    // References that do not name an existing file below the page's folder
    // (relative ones, percent-decoded), or that leave that folder.
    QStringList missingReferences() const;
    // Whether the file ends with the closing html tag, every element the file
    // opens is closed in order (checked on the raw text, since the parser
    // closes open elements silently), and the parser met no stray tags.
    bool isClosed() const;
    // The first tag that breaks the nesting of the raw text, or empty.
    QString unbalancedTag() const;

private:
    bool m_ok = false;
    QString m_path;
    QByteArray m_raw;
    QStringList m_errors;
    QList<Element> m_elements;
    QString m_text;
};

// Every file below root, as paths relative to it, sorted.
QStringList filesBelow(const QString &root);

} // namespace ExportCheck
