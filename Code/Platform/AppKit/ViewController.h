#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// A view controller: its root widget is made on the first view() call
// (loadView), which then runs viewDidLoad, once per view. A view() call made
// from inside loadView returns nullptr (the view does not exist yet); one made
// from viewDidLoad returns the new view.
//
// Ownership: when the controller is destroyed, it deletes its view if the view
// has no parent widget; a view placed in a parent (a layout, a stack, a window)
// belongs to that parent and outlives the controller. Connect the view's
// signals with the controller as context (connect(w, &X::sig, this, ...)) so
// nothing calls into a destroyed controller. If the parent deletes the view,
// the controller sees it gone (isViewLoaded() is false) and the next view()
// call builds a new one. GUI thread only.
class ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const;

    // Call around showing and hiding the view; the defaults do nothing.
    virtual void viewWillAppear() { }
    virtual void viewDidAppear() { }
    virtual void viewWillDisappear() { }
    virtual void viewDidDisappear() { }

protected:
    // Makes the root widget; the default makes a plain QWidget.
    virtual QWidget *loadView();
    virtual void viewDidLoad() { }
    void setView(QWidget *view);

private:
    QPointer<QWidget> m_view;
    bool m_loading = false;
};
