#pragma once

#include <QString>

// Every entry of a folder tree copied below target (created when missing);
// links are left out. False at the first failure.
bool copyTree(const QString &source, const QString &target);
