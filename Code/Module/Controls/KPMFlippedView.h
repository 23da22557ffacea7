#pragma once

#include <QWidget>

// A plain view whose origin is the upper left. Qt views already are, so this
// only names the role for screens that ask for it.
class KPMFlippedView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    static constexpr bool isFlipped() { return true; }
};
