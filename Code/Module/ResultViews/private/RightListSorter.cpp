#include "RightListSorter.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// One row's key for one column: texts by the rank of their case-folded form
// among the column's distinct texts, dates and numbers as numbers, rows
// without a value first.
struct SortKey
{
    int kind = 0; // 0 none, 1 number, 2 text
    double number = 0; // the number, or the text's rank
};

// The key of a value; for a text, its number is left to rankTexts and the
// text is put in *text.
SortKey sortKeyOf(const QVariant &value, QString *text)
{
    SortKey k;
    if (!value.isValid() || value.isNull())
        return k;
    switch (value.typeId()) {
    case QMetaType::QString:
        k.kind = 2;
        *text = value.toString();
        return k;
    case QMetaType::QDateTime:
        k.kind = 1;
        k.number = double(value.toDateTime().toMSecsSinceEpoch());
        return k;
    case QMetaType::QDate:
        k.kind = 1;
        k.number = double(value.toDate().toJulianDay());
        return k;
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) {
        k.kind = 1;
        k.number = number;
        return k;
    }
    k.kind = 2;
    *text = value.toString();
    return k;
}

// The texts of a column repeat (names, types, places): each distinct text is
// case-folded and compared once, and the rows then sort by its rank. Texts
// that fold alike share a rank.
class TextRanks
{
public:
    int idOf(const QString &text)
    {
        const auto it = m_ids.constFind(text);
        if (it != m_ids.constEnd())
            return it.value();
        const int id = int(m_texts.size());
        m_ids.insert(text, id);
        m_texts.append(text.toCaseFolded());
        return id;
    }
    // rank[id], dense, in case-folded order.
    std::vector<int> ranks() const
    {
        std::vector<int> order(size_t(m_texts.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
            [this](int a, int b) { return m_texts.at(a).compare(m_texts.at(b)) < 0; });
        std::vector<int> rank(order.size());
        int current = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || m_texts.at(order[i - 1]) != m_texts.at(order[i]))
                ++current;
            rank[size_t(order[i])] = current;
        }
        return rank;
    }

private:
    QHash<QString, int> m_ids;
    QStringList m_texts; // case-folded, by id
};

int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Every row's key of one column; std::nullopt when cancelled.
std::optional<std::vector<SortKey>> columnKeys(
    const IOSItemList &items, const QString &key, const std::atomic<bool> *cancel)
{
    const qsizetype n = items.size();
    std::vector<SortKey> keys(static_cast<size_t>(n));
    TextRanks texts;
    QString text;
    for (qsizetype i = 0; i < n; ++i) {
        if ((i & 4095) == 0 && cancelled(cancel))
            return std::nullopt;
        SortKey &k = keys[size_t(i)];
        k = sortKeyOf(items.at(i)->valueForKey(key), &text);
        if (k.kind == 2)
            k.number = texts.idOf(text);
    }
    const std::vector<int> rank = texts.ranks();
    for (SortKey &k : keys) {
        if (k.kind == 2)
            k.number = rank[size_t(k.number)];
    }
    return keys;
}

} // namespace

std::optional<IOSItemList> RightListSorter::sorted(
    const IOSItemList &items, const QList<VXSortDescriptor> &descriptors, const std::atomic<bool> *cancel)
{
    const qsizetype n = items.size();
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::vector<std::vector<SortKey>> keys;
    keys.reserve(size_t(descriptors.size()));
    for (const VXSortDescriptor &descriptor : descriptors) {
        std::optional<std::vector<SortKey>> column = columnKeys(items, descriptor.key, cancel);
        if (!column)
            return std::nullopt;
        keys.push_back(std::move(*column));
    }
    if (!keys.empty()) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const int c = compareKeys(keys[k][size_t(a)], keys[k][size_t(b)]);
                if (c != 0)
                    return descriptors.at(qsizetype(k)).ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    if (cancelled(cancel))
        return std::nullopt;
    std::stable_partition(
        order.begin(), order.end(), [&](qsizetype i) { return items.at(i)->isDeleted() != 0; });
    IOSItemList result;
    result.reserve(n);
    for (qsizetype i : order)
        result.append(items.at(i));
    return result;
}
