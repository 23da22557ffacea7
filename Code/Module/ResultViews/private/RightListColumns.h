#pragma once

#include <QString>

// The identifier of the item list's check-box column.
inline const QString SelectedColumn = QStringLiteral("selected");
