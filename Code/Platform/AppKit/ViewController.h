#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// A view controller: its root widget is made on the first view() call
// (loadView), which then runs viewDidLoad. The owner of the controller owns
// the view unless the view was given a parent.
class ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const;

    // Call around showing and hiding the view; the defaults do nothing.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

protected:
    // Makes the root widget; the default makes a plain QWidget.
    virtual QWidget *loadView();
    virtual void viewDidLoad() {}
    void setView(QWidget *view);

private:
    QPointer<QWidget> m_view;
    bool m_loading = false;
};
