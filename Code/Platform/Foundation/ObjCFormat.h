#pragma once

#include <QString>
#include <QStringList>

// Fills a localized format the way the string tables write them: "%@" takes
// the next argument, "%n$@" the n-th, "%%" is a percent sign. Missing
// arguments read as empty texts; extra ones are ignored.
inline QString formatObjC(const QString &format, const QStringList &arguments)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar d = format.at(i + 1);
        if (d == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (d == QLatin1Char('@')) {
            out += arguments.value(next++);
            ++i;
        } else if (d.isDigit()) {
            int j = i + 1;
            int index = 0;
            while (j < format.size() && format.at(j).isDigit())
                index = index * 10 + format.at(j++).digitValue();
            if (j + 1 < format.size() && format.at(j) == QLatin1Char('$')
                && format.at(j + 1) == QLatin1Char('@')) {
                out += arguments.value(index - 1);
                i = j + 1;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}
