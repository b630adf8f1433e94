#pragma once

#include <QString>

#include <cstdint>

// The text of the box for an error that escaped the event loop.
QString escapedErrorText(const QString& className, const QString& moduleName, std::uintptr_t raiseOffset,
                         const QString& message);

// Shows the box for the error being handled (call it in a catch block) and returns the
// program's exit code for it, 1.
int reportEscapedError();
