#include "RecoverFromiTunesViewController.h"

RecoverFromiTunesViewController::RecoverFromiTunesViewController(QObject *parent)
    : PlaceholderModuleViewController(parent)
{
}

QWidget *RecoverFromiTunesViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Recover Data from Backup"), QStringLiteral("RecoverFromiTunesView"));
}
