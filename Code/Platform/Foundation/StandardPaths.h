#pragma once

#include <QString>

// The standard folders of the user. Tests move them all under one root.
class StandardPaths
{
public:
    // The first application-support folder of the user (the generic data folder).
    static QString applicationSupport();
    static QString documents();
    static QString home();
    // The system's temporary folder (not the application's private root).
    static QString systemTemporary();
    // The per-user temporary root <system temp>/BrennavostKovamir: mode 0700,
    // owned by this user and not a link; when that name is taken by something
    // else, a fresh folder of this process's own.
    static QString privateTemporary();
    // A new folder parent/prefixXXXXXX made with mkdtemp (mode 0700, owner
    // checked); empty on failure.
    static QString makePrivateFolder(const QString &parent, const QString &prefix);
    // Tests: every folder above lies under root ("" restores the real ones).
    static void setRootForTesting(const QString &root);
};
