#pragma once

#include "Renewpane/VXTUpdateManager.h"

#include <QObject>
#include <QPointer>

// Hands the application's colours and settings to the update library and
// starts a check: silent at launch (a dialog only when an update exists),
// with a visible outcome from the menu.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    explicit UpdateManager(QObject *parent = nullptr);

    void startCheckUpdate(bool silent);
    // Hands the colours, look and server of this build to the update library.
    static void configure();
    // The check object of the last check; each check makes a new one.
    VXTUpdateManager *updateManager() const { return m_updateManager; }

    // The update server of a second-brand mark ("Pellowarden",
    // "tarnvalesoft", any case): the user-defaults keys
    // "PellowardenUpdateCheckURL" and "TarnvalesoftUpdateCheckURL". Empty
    // for every other mark.
    static QString secondBrandServer(const QString &webMark);

private:
    QPointer<VXTUpdateManager> m_updateManager;
};
