#pragma once
// The command line, read before anything else starts, as GNU programs read
// theirs: --help (-h) and --version (-v) print on standard output and end
// the program, with or without a display, and touch no setting; an option
// that neither the game nor Qt takes, or an option of Qt's without its value,
// ends it with status 2 and a line on standard error. Qt's own options stay
// in the arguments for Qt, and other arguments are left to it, as Qt leaves
// them alone.

#include <optional>

// The exit status once the answer or the complaint is printed (1 if the
// answer could not be), or nothing when the game is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv);
