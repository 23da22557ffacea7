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
    // else, a fresh folder of this process's own. Every process that asks for
    // it leaves its mark there (".instance-<pid>", made again when the root
    // was removed), taken away when the process exits normally, so the quit
    // of another process knows the root is still in use.
    static QString privateTemporary();
    // Whether a live process other than this one holds a mark in root.
    static bool othersUsePrivateTemporary(const QString &root);
    // Takes this process's mark out of root (at quit).
    static void releasePrivateTemporary(const QString &root);
    // A new folder parent/prefixXXXXXX made with mkdtemp (mode 0700, owner
    // checked); empty on failure.
    static QString makePrivateFolder(const QString &parent, const QString &prefix);
    // Tests: every folder above lies under root ("" restores the real ones).
    static void setRootForTesting(const QString &root);
};
