#pragma once

#include <QString>

// Characters that must not reach a file name made from outside data: control
// characters and the marks that change the direction or the order in which a
// name is shown ("photo\u202Egpj.exe" shows as "photoexe.jpg").
namespace FileNameMarks {
bool isUnsafe(char16_t u);
// Whether name holds any such character.
bool contains(const QString &name);
} // namespace FileNameMarks
