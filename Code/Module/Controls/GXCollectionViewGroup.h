#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

// A run of flat indexes: location and length.
struct GXRange
{
    qint64 location = 0;
    qint64 length = 0;
    qint64 end() const { return location + length; }
    bool contains(qint64 index) const { return index >= location && index < location + length; }
    friend bool operator==(const GXRange &, const GXRange &) = default;
};

// A titled group of a grid collection view: its items and the flat indexes
// they take. The collapsed flag lives in the user defaults under a key made
// from the title, so every group of that title shares it, across grids and
// runs. setIsCollapsed tells the grids that show the group (isCollapsedChanged).
class GXCollectionViewGroup : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<GXCollectionViewGroup> groupWithTitle(
        const QString &title, const GXRange &range, const QVariantList &items);
    GXCollectionViewGroup(const QString &title, const GXRange &range, const QVariantList &items);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QVariantList itemArray() const { return m_itemArray; }
    void setItemArray(const QVariantList &items) { m_itemArray = items; }
    // How many items the group has: those of itemArray, or, when it has
    // none, the length of its range (a grid that keeps its items in one flat
    // list need not copy them into every group).
    qint64 itemCount() const { return m_itemArray.isEmpty() ? m_itemRange.length : m_itemArray.size(); }
    GXRange itemRange() const { return m_itemRange; }
    void setItemRange(const GXRange &range) { m_itemRange = range; }

    // Read from the user defaults at every call; absent means expanded.
    bool isCollapsed() const;
    // Stores the flag, synchronises the defaults and announces the change.
    void setIsCollapsed(bool collapsed);
    // "collectionGroup<title>Status"
    QString defaultsIdentifier() const;
    // "<title> {location, length}"
    QString description() const;

Q_SIGNALS:
    void isCollapsedChanged(bool collapsed);

private:
    QString m_title;
    QVariantList m_itemArray;
    GXRange m_itemRange;
};
