#pragma once

#include <QWidget>

// The white page every repair screen is drawn on.
class RepairSystemBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit RepairSystemBaseView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
