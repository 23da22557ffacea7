#pragma once

#include <QAbstractButton>

// One standard window button drawn from the images "<base>_n" (window
// active), "<base>_hp" (pointer over the button group) and "<base>_d" (window
// inactive).
class TitleBarButton : public QAbstractButton
{
    Q_OBJECT
public:
    TitleBarButton(const QString &imageBase, QWidget *parent);
    QSize sizeHint() const override { return {14, 14}; }
    QString currentImageName() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_imageBase;
};
