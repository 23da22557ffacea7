#pragma once

#include "AppDataTypeEntity.h"
#include "LeftDataViewDelegate.h"

#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKBaseTableRowView.h"
#include "Controls/QKCheckBoxBtn.h"

#include "QKLibrary/VXTableView.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QList>
#include <QPointer>

// The left column of the results screen: one row per data type of the scan,
// under group title rows, with the count found so far and a check box, and a
// select-all box above. Built from the "AppData" resource. GUI thread only.
class LeftDataViewController : public ViewController,
                               public VXTableViewDataSource,
                               public VXTableViewDelegate,
                               public QKBaseTableCellViewDelegate,
                               public QKTableRowViewDelegate
{
    Q_OBJECT
public:
    // The five groups of the resource, in display order.
    static const QStringList &groupNames();
    static constexpr double TitleRowHeight = 35;
    static constexpr double TypeRowHeight = 24;
    static constexpr int TitleTextInset = 8;
    // Types whose items arrive piece by piece while a device scan runs, and
    // on every other source.
    static constexpr IOSDataType DevicePiecewiseTypes = 0x3a5540000ULL;
    static constexpr IOSDataType OtherPiecewiseTypes = 0x1000000ULL;

    explicit LeftDataViewController(QObject *parent = nullptr);
    ~LeftDataViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    // Builds the rows of the types in the set (replacing any rows there were);
    // the caller follows it with reloadData().
    void setupDataTypeWithSelectedType(IOSDataType selectedType);
    void updateDataCount(qint64 count, IOSDataType type);
    void parseDataDidFinished();
    void updateSelectionState(qint64 ignored = 0);
    void reloadData();
    bool hasNoDataSelected() const;
    quint64 total() const { return m_total; }
    bool isParsingData() const { return m_isParsingData; }
    qint64 currentSelectedRow() const { return m_currentSelectedRow; }
    const QList<AppDataTypeEntity *> &entities() const { return m_entities; }

    AppDataTypeEntity *entityForType(IOSDataType type) const;
    AppDataTypeEntity *entityAtIndex(qint64 index) const;
    qint64 indexForEntity(const AppDataTypeEntity *entity) const;
    qint64 indexForType(IOSDataType type) const;
    quint64 dataDisplaySource() const;
    bool isParsingDeviceAttachment(IOSDataType type) const;

    VXTableView *tableView() const { return m_tableView; }
    // The width the list needs to show every name whole beside its count
    // (room for at least five digits, so the list keeps its width while a
    // scan counts), its scroll bar included. widthNeededChanged() tells when
    // it changes.
    int widthNeeded() const { return m_widthNeeded; }
    QKCheckBoxBtn *selectAllCheckBox() const { return m_selectAllCheckBox; }

    void viewDidAppear() override;

    // Table, cells and select-all box.
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    double tableViewHeightOfRow(VXTableView *tableView, qint64 row) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row) override;
    bool tableViewShouldSelectRow(VXTableView *tableView, qint64 row) override;
    void tableViewSelectionDidChange(VXTableView *tableView) override;
    void tableCellViewCheckBoxChanged(QObject *bindObj, qint64 state) override;
    void qk_tableRowViewSelectedDidChange(QKBaseTableRowView *rowView) override;
    void clickSelectAllAction();

Q_SIGNALS:
    void widthNeededChanged();

protected:
    QWidget *loadView() override;

private:
    void showRightDetailWithIndex(qint64 index);
    void selectRow(qint64 row);
    void measureWidthNeeded();

    WeakDelegate<LeftDataViewDelegate> m_delegate;
    QList<AppDataTypeEntity *> m_entities;
    qint64 m_currentSelectedRow = -1;
    bool m_isParsingData = true;
    bool m_viewDidAppeared = false;
    quint64 m_total = 0;
    int m_widthNeeded = 0;
    // The view may go with a parent that outlives this controller.
    QPointer<VXTableView> m_tableView;
    QPointer<QKCheckBoxBtn> m_selectAllCheckBox;
    QPointer<QLabel> m_selectAllTextField;
};
