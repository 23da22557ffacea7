/*
 * Parses an HTML page with libxml2 and copies what tests need into Qt values, so a Page holds no
 * parser memory afterwards. parseFile reads the bytes and hands them to parseText, which gathers
 * the parser's messages, flattens the tree into a list of elements and keeps the raw bytes.
 * Element and reference queries work on that list, while the nesting check scans the raw bytes.
 * The reference check also needs the page's path, which parseFile sets and parseText leaves empty.
 */
#include "ExportCheck.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace ExportCheck {

namespace {

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Called by libxml2 for each message; context is the error list given at registration. Trimming
// removes the newline that ends libxml2's messages.
void collectError(void *context, xmlErrorPtr error)
{
    auto *errors = static_cast<QStringList *>(context);
    if (error && error->message)
        errors->append(
            QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}

// xmlNodeGetContent returns a copy the caller must free. Texts of descendants are joined without a
// separator, so cells "a" and "b" of a row read "ab".
QString nodeText(xmlNodePtr node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = fromXml(content);
    xmlFree(content);
    return text;
}

// An attribute without a value is kept with an empty string, so its presence can still be tested.
QMap<QString, QString> attributesOf(xmlNodePtr node)
{
    QMap<QString, QString> map;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        xmlChar *value = xmlNodeListGetString(node->doc, attr->children, 1);
        map.insert(fromXml(attr->name).toLower(), fromXml(value));
        xmlFree(value);
    }
    return map;
}

// Siblings are visited by the loop and children by recursion. Each element is appended before its
// children, which gives document order and makes index equal to its position in out.
void walk(xmlNodePtr node, QList<Element> &out)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            Element e;
            e.tag = fromXml(n->name).toLower();
            e.attributes = attributesOf(n);
            e.text = nodeText(n);
            // Stops at the document node, which is not an element, so the html element has no
            // ancestors.
            for (xmlNodePtr p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
                e.ancestors.append(fromXml(p->name).toLower());
                e.ancestorAttributes.append(attributesOf(p));
            }
            for (xmlNodePtr c = n->children; c; c = c->next) {
                if (c->type == XML_ELEMENT_NODE)
                    e.childTags.append(fromXml(c->name).toLower());
            }
            e.index = int(out.size());
            out.append(e);
        }
        if (n->children)
            walk(n->children, out);
    }
}

} // namespace

Page Page::parseText(const QByteArray &html)
{
    Page page;
    page.m_raw = html;
    // The handler outlives this call and points into page, so it must be reset before page is
    // returned or a later parse would write through a stale pointer.
    xmlSetStructuredErrorFunc(&page.m_errors, collectError);
    htmlDocPtr doc = htmlReadMemory(
        html.constData(), int(html.size()), nullptr, "UTF-8", HTML_PARSE_NONET | HTML_PARSE_NOBLANKS);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc)
        return page;
    page.m_ok = true;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root) {
        walk(root, page.m_elements);
        page.m_text = nodeText(root);
    }
    xmlFreeDoc(doc);
    return page;
}

Page Page::parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Page page;
        page.m_path = path;
        page.m_errors.append(QStringLiteral("cannot open ") + path);
        return page;
    }
    Page page = parseText(file.readAll());
    page.m_path = path;
    return page;
}

QList<Element> Page::elements(const QString &tag) const
{
    QList<Element> out;
    for (const Element &e : m_elements) {
        if (e.tag == tag)
            out.append(e);
    }
    return out;
}

// An empty tag matches any element. Nested elements can all match: for <p><b>x</b></p> the text
// "x" returns both p and b.
QList<Element> Page::elementsWithText(const QString &tag, const QString &text) const
{
    QList<Element> out;
    for (const Element &e : m_elements) {
        if ((tag.isEmpty() || e.tag == tag) && e.text == text)
            out.append(e);
    }
    return out;
}

QStringList Page::references() const
{
    QStringList out;
    for (const Element &e : m_elements) {
        for (const char *name : {"src", "href"}) {
            const auto it = e.attributes.constFind(QLatin1String(name));
            if (it != e.attributes.constEnd())
                out.append(it.value());
        }
    }
    return out;
}

QStringList Page::missingReferences() const
{
    QStringList missing;
    const QDir folder = QFileInfo(m_path).absoluteDir();
    // The closing slash keeps a sibling such as /out2 from passing as part of /out.
    const QString root = folder.canonicalPath() + QLatin1Char('/');
    for (const QString &ref : references()) {
        const QUrl url(ref);
        if (!url.scheme().isEmpty()) {
            // Web and mail addresses are accepted without a lookup; any other scheme, file:
            // included, counts as missing.
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                || url.scheme() == QLatin1String("mailto"))
                continue;
            missing.append(ref);
            continue;
        }
        const QString relative = QUrl::fromPercentEncoding(ref.toUtf8());
        const QFileInfo target(folder.filePath(relative));
        // Resolves ".." and symbolic links, so a link pointing out of the folder is caught by the
        // prefix test. The result is empty when the target does not exist.
        const QString resolved = target.canonicalFilePath();
        if (!target.isFile() || !resolved.startsWith(root))
            missing.append(ref);
    }
    return missing;
}

// Keeps a stack of open tag names; a closing tag must match the top one. <div><p></div> gives
// "</div> while <p> is open". This is stricter than HTML, which lets p or li stay unclosed.
QString Page::unbalancedTag() const
{
    // The lazy middle part leaves a final slash to the third group, which marks a self-closed tag;
    // a greedy one would swallow it. Doctype and comment openers do not match, since a letter must
    // follow "<" or "</".
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*?(/?)>"));
    static const QStringList voidTags
        = {"img", "br", "hr", "meta", "link", "input", "col", "area", "base", "wbr"};
    QStringList open;
    auto it = tag.globalMatch(QString::fromUtf8(m_raw));
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        if (voidTags.contains(name) || !m.captured(3).isEmpty())
            continue;
        if (m.captured(1).isEmpty()) {
            open.append(name);
        } else if (open.isEmpty() || open.last() != name) {
            return QStringLiteral("</") + name + QStringLiteral("> while <")
                + (open.isEmpty() ? QString() : open.last()) + QStringLiteral("> is open");
        } else {
            open.removeLast();
        }
    }
    // Reports the innermost tag left: <div><p> gives "<p> never closed".
    return open.isEmpty() ? QString() : QStringLiteral("<") + open.last() + QStringLiteral("> never closed");
}

bool Page::isClosed() const
{
    if (!m_ok || !m_raw.trimmed().endsWith("</html>") || !unbalancedTag().isEmpty())
        return false;
    // Only these messages fail the page, matched by libxml2's English wording; other parser
    // complaints stay in errors() without affecting the result.
    for (const QString &error : m_errors) {
        if (error.contains(QLatin1String("Unexpected end tag"))
            || error.contains(QLatin1String("Opening and ending tag mismatch"))
            || error.contains(QLatin1String("Premature end")))
            return false;
    }
    return true;
}

// Hidden files are included, but folders are not listed, so an empty one leaves no trace. Sorting
// is needed because the iterator promises no order; it is case-sensitive, with "B" before "a".
QStringList filesBelow(const QString &root)
{
    QStringList out;
    const QDir dir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(dir.relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace ExportCheck
