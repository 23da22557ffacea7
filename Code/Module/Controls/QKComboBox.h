#pragma once

#include "ComboBoxItemObject.h"
#include "QKFlippedView.h"

#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QPointer>

class QKComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolButton;

class QKComboBoxDelegate
{
public:
    virtual ~QKComboBoxDelegate() = default;
    virtual void comboBoxSelectedItem(QKComboBox *box, const ComboBoxItemPtr &item)
    {
        Q_UNUSED(box);
        Q_UNUSED(item);
    }
};

// The drop-down filter box of the list panes: a box with the chosen name and
// an arrow; a click opens a list of the choices right below the box, inside
// the owner's content view. Choosing a row closes the list, shows the name
// (also as tool tip) and tells the delegate; a click anywhere outside the
// list closes it (a click on the box itself then leaves it closed). Menu
// mode shows a menu instead.
//
// Keyboard: the box takes the focus by Tab and shows the focus ring. Up and
// Down choose the entry before or after the chosen one; Space, Return, Enter,
// F4 and Alt+Down open the list, in which Up and Down move the mark, Return,
// Enter and Space choose the marked entry and Escape closes the list.
class QKComboBox : public ViewController,
                   public VXTableViewDataSource,
                   public VXTableViewDelegate,
                   public VXTableRowViewDelegate,
                   public QKFlippedViewDelegate
{
    Q_OBJECT
public:
    static QKComboBox *instanceBoxWithItems(const QList<ComboBoxItemPtr> &items, QObject *parent = nullptr);
    static QKComboBox *instanceBoxWithMenu(QMenu *menu, QObject *parent = nullptr);
    ~QKComboBox() override;

    QList<ComboBoxItemPtr> itemArray() const { return m_itemArray; }
    void setItemArray(const QList<ComboBoxItemPtr> &items) { m_itemArray = items; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool itemHasShowed() const { return m_itemHasShowed; }
    ComboBoxItemPtr selectedItem() const { return m_selectedItem; }
    QWidget *contentView() const { return m_contentView; }
    void setContentView(QWidget *view) { m_contentView = view; }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    qint64 boxType() const { return m_boxType; }

    void showSelectItems();
    void closeSelectItems();
    void reloadData();
    void updateSelectedRow(qint64 index);
    quint64 contentViewHeight() const;
    void disclosureButtonClick();
    // The entry chosen now (-1: none), and choosing one as a click in the
    // list does.
    qint64 chosenRow() const;
    void chooseRow(qint64 row);
    // The entry the keyboard marks in the open list (-1: none).
    qint64 keyRow() const { return m_keyRow; }

    // Outlets.
    QLabel *itemInfoText() const { return m_itemInfoText; }
    VXTableView *tableView() const { return m_tableView; }
    QKFlippedView *tableContentView() const { return m_tableContentView; }
    QToolButton *disclosureButton() const { return m_disclosureButton; }
    static constexpr int RowHeight = 24;

    // Table and row callbacks.
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row) override;
    void tableViewSelectionDidChange(VXTableView *tableView) override;
    void tableRowViewSelectedDidChange(VXTableRowView *rowView) override;
    void QKFlippedViewIsHit(QKFlippedView *view, bool isHit) override;

protected:
    explicit QKComboBox(QObject *parent = nullptr);
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void boxClicked();
    bool handleKey(QKeyEvent *event);
    bool rowLooksChosen(qint64 row) const;

    QList<ComboBoxItemPtr> m_itemArray;
    bool m_enabled = false;
    bool m_itemHasShowed = false;
    quint64 m_arrowPressTimestamp = 0;
    ComboBoxItemPtr m_selectedItem;
    QPointer<QWidget> m_contentView;
    WeakDelegate<QKComboBoxDelegate> m_delegate;
    QLabel *m_itemInfoText = nullptr;
    QToolButton *m_disclosureButton = nullptr;
    VXTableView *m_tableView = nullptr;
    QPointer<QKFlippedView> m_tableContentView;
    QPointer<QMenu> m_itemMenu;
    qint64 m_boxType = 0;
    qint64 m_keyRow = -1;
};
