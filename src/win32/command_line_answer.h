#pragma once
// How the window answers --help and --version: a program of the window subsystem has no console
// of its own, so the text goes where whoever started it will read it.
#include <string>

namespace tolvanic::win32 {

// To the standard output it was given (a pipe or a file: `tolvanic.exe --help > help.txt`), else
// to the console of the program that started it (a Command Prompt), else into a message box.
void showCommandLineAnswer(const std::string &text);

} // namespace tolvanic::win32
