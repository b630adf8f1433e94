#pragma once

#include <QString>

// The application's title, from the executable's full file name: the part after the
// last "/" or "\", cut at its first ".", with every character after the first in lower
// case ("C:\APPS\PROGRAM.EXE" gives "Program").
QString applicationTitle(const QString& executablePath);
