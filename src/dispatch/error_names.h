#pragma once

#include <QString>

// Called while an error is being handled (in a catch block).

// The message of the error: what() of a standard exception, else empty.
QString currentErrorMessage();

// The class name of the error, as written in the code ("EIniFileException").
QString currentErrorClassName();
