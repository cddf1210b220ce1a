#include "app/CommandLine.h"

#include "app/Version.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Help =
    "Usage: quarrow [--help | --version | Qt options]\n"
    "A falling-block puzzle game in one window.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Any other argument goes to Qt, for example -platform xcb.\n"
    "The best score is kept in $XDG_CONFIG_HOME/quarrow/quarrow.ini\n"
    "(~/.config/quarrow/quarrow.ini without XDG_CONFIG_HOME).\n";

// A full disk or a closed pipe is a failure, not an answer.
int Print(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help")
            return Print(Help);
        if (argument == "--version")
            return Print("Quarrow " + std::string(ProgramVersion) + '\n');
    }
    return std::nullopt;
}
