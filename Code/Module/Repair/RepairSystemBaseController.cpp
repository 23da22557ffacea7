/*
 * Keeps the link from a repair sub-screen to its module.
 */
#include "RepairSystemBaseController.h"

#include "RepairSystemViewController.h"

RepairSystemBaseController::RepairSystemBaseController(QObject *parent)
    : ViewController(parent)
{ }

RepairSystemViewController *RepairSystemBaseController::mainController() const
{
    // The cast is sound because setMainController accepts nothing but this type. The result is
    // null once the module is deleted, so callers must check it.
    return static_cast<RepairSystemViewController *>(m_mainController.data());
}

void RepairSystemBaseController::setMainController(RepairSystemViewController *controller)
{
    m_mainController = controller;
}
