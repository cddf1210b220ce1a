#pragma once
// The command line, read before anything else starts, as GNU programs read
// theirs: --help (-h) and --version (-v) print on standard output and end
// the program, with or without a display, and touch no setting; an option
// that neither the game nor Qt takes, an option of Qt's without its value,
// and any argument that is not an option end it with status 2 and a line on
// standard error. Qt's own options stay in the arguments for Qt.

#include <optional>

// The exit status once the answer or the complaint is printed (1 if the
// answer could not be), or nothing when the game is to start.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv);
