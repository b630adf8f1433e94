#pragma once

#include <QApplication>

#include <functional>
#include <memory>

// Creates the application object and gives its windows the program's icon. It takes no
// command-line arguments: Qt sees only the program's name. With no display to show a
// window on, says so in one line on standard error and ends the program with exit code 1.
std::unique_ptr<QApplication> openApplication(char* programName);

// Forms the application title, builds the main window with makeMainWindow, shows it and
// runs the event loop until that window closes. Returns the exit code: 0, or 1 after an
// error that escaped, once its box is closed.
int runMainWindow(const std::function<QWidget*()>& makeMainWindow);
