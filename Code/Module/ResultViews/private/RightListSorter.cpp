#include "RightListSorter.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// One sort key of one item, read once before sorting.
struct SortValue
{
    int kind = 0; // 0 none, 1 number, 2 text
    double number = 0;
    QString text;
};

SortValue sortValueOf(const QVariant &value)
{
    SortValue v;
    if (!value.isValid() || value.isNull())
        return v;
    switch (value.typeId()) {
    case QMetaType::QString:
        v.kind = 2;
        v.text = value.toString().toCaseFolded();
        return v;
    case QMetaType::QDateTime:
        v.kind = 1;
        v.number = double(value.toDateTime().toMSecsSinceEpoch());
        return v;
    case QMetaType::QDate:
        v.kind = 1;
        v.number = double(value.toDate().toJulianDay());
        return v;
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) {
        v.kind = 1;
        v.number = number;
        return v;
    }
    v.kind = 2;
    v.text = value.toString().toCaseFolded();
    return v;
}

int compareValues(const SortValue &a, const SortValue &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    if (a.kind == 2)
        return a.text.compare(b.text);
    return 0;
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

std::optional<IOSItemList> RightListSorter::sorted(
    const IOSItemList &items, const QList<VXSortDescriptor> &descriptors, const std::atomic<bool> *cancel)
{
    const qsizetype n = items.size();
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::vector<std::vector<SortValue>> keys;
    keys.reserve(size_t(descriptors.size()));
    for (const VXSortDescriptor &descriptor : descriptors) {
        std::vector<SortValue> values(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            if ((i & 4095) == 0 && cancelled(cancel))
                return std::nullopt;
            values[size_t(i)] = sortValueOf(items.at(i)->valueForKey(descriptor.key));
        }
        keys.push_back(std::move(values));
    }
    if (!keys.empty()) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const int c = compareValues(keys[k][size_t(a)], keys[k][size_t(b)]);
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
