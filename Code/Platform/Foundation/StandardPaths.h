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
    // Tests: every folder above lies under root ("" restores the real ones).
    static void setRootForTesting(const QString &root);
};
