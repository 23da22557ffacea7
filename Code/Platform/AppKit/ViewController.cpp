/*
 * Keeps the view in a QPointer, which turns null when a parent widget deletes it, so the loaded
 * check and the destructor need no flag of their own.
 */
#include "ViewController.h"

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{ }

ViewController::~ViewController()
{
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

QWidget *ViewController::view()
{
    if (m_view || m_loading)
        return m_view.data();
    m_loading = true;
    QWidget *w = loadView();
    m_loading = false;
    if (!w)
        w = new QWidget;
    // Stored before viewDidLoad() runs, so a view() call made there finds this widget instead of
    // loading a second one.
    m_view = w;
    viewDidLoad();
    return m_view.data();
}

bool ViewController::isViewLoaded() const
{
    return !m_view.isNull();
}

QWidget *ViewController::loadView()
{
    return new QWidget;
}

void ViewController::setView(QWidget *view)
{
    if (m_view == view)
        return;
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
    m_view = view;
}
