#pragma once

#include <QWidget>

// The view inside the guide's scroll area that holds the three steps; its
// origin is the top left, so the steps grow downward.
class GuideDocumentView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
