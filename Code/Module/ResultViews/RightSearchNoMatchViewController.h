#pragma once

#include "AppKit/ViewController.h"

#include <QPointer>

class QLabel;

// Stands in for a list or grid when nothing matches: a grey "No results
// found!" in the middle.
class RightSearchNoMatchViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightSearchNoMatchViewController(QObject *parent = nullptr);
    QLabel *tipsLabel() const { return m_tipsLabel; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QLabel> m_tipsLabel;
};
