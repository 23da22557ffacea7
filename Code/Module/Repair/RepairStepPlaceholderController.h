#pragma once

#include "RepairSystemBaseController.h"

class KUILinkTextField;
class QLabel;

// Stands for the firmware page and the repair run, which are not built yet:
// it says which step comes here and with what (device, firmware, mode). The
// firmware step offers the manual import of a firmware package; Back and a
// departed device return to the intro screen of the current mode.
class RepairStepPlaceholderController : public RepairSystemBaseController
{
    Q_OBJECT
public:
    enum Step { FirmwareStep, RepairRunStep };
    explicit RepairStepPlaceholderController(Step step, QObject *parent = nullptr);

    Step step() const { return m_step; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *infoLabel() const { return m_infoLabel; }
    KUILinkTextField *importLink() const { return m_importLink; }

    void backButtonAction() override;
    void homeButtonAction() override;
    void deviceDisconnectedAction() override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void backToIntro();

    Step m_step;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_infoLabel = nullptr;
    KUILinkTextField *m_importLink = nullptr;
};
