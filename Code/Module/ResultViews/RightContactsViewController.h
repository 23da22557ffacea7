#pragma once

#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"

#include "QKLibrary/VXTableView.h"
#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"
#include "AppKit/ViewController.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class CircleImageView;
class DetailTextField;
class IOSContactItem;
class SeparatorLine;

// The contact card of the item list's detail pane: a head (round picture,
// name, company) over a two-column table of label and value rows grouped by
// kind, each group closed by a line. Made anew for each selected contact and
// filled once by setupWithItem; its rows cannot be selected.
class RightContactsViewController : public ViewController,
                                    public VXTableViewDataSource,
                                    public VXTableViewDelegate
{
    Q_OBJECT
public:
    // The kinds of labelled entries (the contact label kinds).
    using ContactLabelType = qint64;
    static inline const QString kHorizontalLine = QStringLiteral("HorizontalLine");
    static inline const QString kLeftKey = QStringLiteral("leftKey");
    static inline const QString kRightKey = QStringLiteral("rightKey");

    explicit RightContactsViewController(QObject *parent = nullptr);
    ~RightContactsViewController() override;

    void setupWithItem(const IOSBaseItemPtr &item);

    // Appends a {"leftKey": label, "rightKey": value} row when either is
    // non-empty.
    void setupContentsWithLeftStrRightStr(const QVariant &leftStr, const QVariant &rightStr);
    // One group: its rows sorted by label position, then its closing line.
    // records: for each entry its label and value as stored.
    struct LabelledValue
    {
        QVariant label;
        QVariant value;
    };
    void setupContactsInfoContentsWithType(ContactLabelType type, const QList<LabelledValue> &infosArray);
    void addLineBoxWithArray(qsizetype count);
    void reloadData();

    // The rows: a QVariantMap pair or the marker text kHorizontalLine.
    const QList<QVariant> &contents() const { return m_contents; }
    const QList<double> &cellHeightArray() const { return m_cellHeightArray; }
    bool isDeleted() const { return m_isDeleted; }
    QFont cellFont() const { return m_cellFont; }

    VXTableView *tableView() const { return m_tableView; }
    CircleImageView *headImageView() const { return m_headImageView; }
    DetailTextField *headNameLabel() const { return m_headNameLabel; }
    DetailTextField *headCompanyLabel() const { return m_headCompanyLabel; }
    SeparatorLine *headLine() const { return m_headLine; }

    // Table data source and delegate.
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    double tableViewHeightOfRow(VXTableView *tableView, qint64 row) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    bool tableViewShouldSelectRow(VXTableView *tableView, qint64 row) override;

protected:
    QWidget *loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void viewDidLoad() override;

private:
    // Width of the value cells' text, and each row's height at that width.
    int valueTextWidth() const;
    QList<double> rowHeights(int valueWidth) const;

    QPointer<VXTableView> m_tableView;
    QPointer<CircleImageView> m_headImageView;
    QPointer<DetailTextField> m_headNameLabel;
    QPointer<DetailTextField> m_headCompanyLabel;
    QPointer<SeparatorLine> m_headLine;
    QList<QVariant> m_contents;
    QList<double> m_cellHeightArray;
    // The address a value row opens (web pages and e-mail addresses), by row.
    QList<QUrl> m_links;
    QFont m_cellFont;
    bool m_isDeleted = false;
    bool m_rightToLeft = false;
    int m_measuredWidth = 0;
};
