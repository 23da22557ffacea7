#include "RecoverFromiTunesViewController.h"

RecoverFromiTunesViewController::RecoverFromiTunesViewController(QObject *parent)
    : ModuleViewController(parent)
{
}

QWidget *RecoverFromiTunesViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Recover Data from Backup"), QStringLiteral("RecoverFromiTunesView"));
}
