#pragma once

#include <QObject>
#include <QPointer>

class RepairSystemViewController;

// Fills the texts of the repair module's start screens.
class RepairSystemPresenter : public QObject
{
    Q_OBJECT
public:
    explicit RepairSystemPresenter(RepairSystemViewController *controller);

    RepairSystemViewController *controller() const { return m_controller; }
    void initLocalString();

    // Rich text: the first line bold, every line escaped, lines 5 points apart.
    static QString noteText(const QStringList &lines);

private:
    QPointer<RepairSystemViewController> m_controller;
};
