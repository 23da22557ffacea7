#pragma once

#include "Foundation/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <map>
#include <vector>

class VXListView;
class VXListViewCell;

class VXListViewDataSource
{
public:
    virtual ~VXListViewDataSource() = default;
    virtual qint64 numberOfItemsInListView(VXListView *listView) = 0;
    // Usually dequeueReusableCellWithIdentifier().
    virtual VXListViewCell *listViewCellForItemAtIndex(VXListView *listView, qint64 index) = 0;
};

class VXListViewDelegate
{
public:
    virtual ~VXListViewDelegate() = default;
    // 0 or less: the list's itemWidth().
    virtual double listViewWidthOfItem(VXListView *listView, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(index);
        return -1;
    }
    virtual void listViewWillDisplayCellForItemAtIndex(
        VXListView *listView, VXListViewCell *cell, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(cell);
        Q_UNUSED(index);
    }
    virtual void listViewDidClickItemAtIndex(VXListView *listView, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(index);
    }
    virtual bool listViewShouldHighlightItemAtIndex(VXListView *listView, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(index);
        return true;
    }
    virtual void listViewDidHighlightItemAtIndex(VXListView *listView, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(index);
    }
    virtual void listViewDidUnhighlightItemAtIndex(VXListView *listView, qint64 index)
    {
        Q_UNUSED(listView);
        Q_UNUSED(index);
    }
};

// A horizontal list of cells, each as high as the list and as wide as the
// delegate says, with itemSpacing() between them. Only the cells in sight
// exist; cells leaving sight go back to a pool per reuse identifier.
// A cell is highlighted while the pointer is over it (when the delegate
// allows) and a click on it reports the index. Left/Right keys move the
// highlight, Space or Return click the highlighted item. GUI thread only.
class VXListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit VXListView(QWidget *parent = nullptr);
    ~VXListView() override;

    template <typename T> void setDataSource(T *dataSource) { m_dataSource.set(dataSource); }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    void registerClass(std::function<VXListViewCell *()> factory, const QString &identifier);
    // A pooled cell (prepared for reuse) or a new one from the registered
    // factory (a plain VXListViewCell when none is registered).
    VXListViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);

    double itemWidth() const { return m_itemWidth; }
    void setItemWidth(double width);
    double itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(double spacing);

    void reloadData();
    qint64 numberOfItems() const { return m_count; }
    VXListViewCell *cellForItemAtIndex(qint64 index) const;
    QRect rectOfItem(qint64 index) const;
    qint64 indexAtPoint(const QPoint &point) const;
    void scrollToItem(qint64 index);
    qint64 highlightedIndex() const { return m_highlighted; }
    int liveCellCount() const { return m_liveCells; }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCells();
    void recycle(VXListViewCell *cell);
    void setHighlighted(qint64 index);
    double itemLeft(qint64 index) const;

    WeakDelegate<VXListViewDataSource> m_dataSource;
    WeakDelegate<VXListViewDelegate> m_delegate;
    QHash<QString, std::function<VXListViewCell *()>> m_factories;
    QHash<QString, QList<VXListViewCell *>> m_pool;
    std::map<qint64, VXListViewCell *> m_visible;
    std::vector<double> m_offsets;
    qint64 m_count = 0;
    double m_itemWidth = 120;
    double m_itemSpacing = 10;
    qint64 m_highlighted = -1;
    qint64 m_pressed = -1;
    int m_liveCells = 0;
};
