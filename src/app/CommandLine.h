#pragma once
// The two options the program answers itself, before anything else starts:
// --help and --version print on standard output and end the program, with
// or without a display, and touch no setting. Every other argument is left
// to the toolkit.

#include <optional>

// The exit status once the answer is printed (1 if it could not be), or
// nothing when no argument asked for either.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv);
