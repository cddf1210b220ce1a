#include "app/CommandLine.h"

#include "app/Version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Help =
    "Usage: quarrow [OPTION]... [QT OPTION]...\n"
    "A falling-block puzzle game in one window.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "Options of Qt, passed on to it:\n"
    "  -platform NAME          the window system: xcb, wayland, offscreen...\n"
    "  -display DISPLAY        the X display to open\n"
    "  -style NAME, -style=NAME            the widget style, such as Fusion\n"
    "  -stylesheet FILE, -stylesheet=FILE  a Qt style sheet for the window\n"
    "  -reverse                lay the window out from right to left\n"
    "  -qwindowgeometry GEOMETRY, -geometry GEOMETRY\n"
    "                          where the window goes, such as +100+50\n"
    "  -qwindowtitle TITLE, -title TITLE   the window's title\n"
    "  -qwindowicon FILE, -icon FILE       the window's icon\n"
    "  -name NAME              the X resource name of the window\n"
    "  -session ID             the session manager's name for this run\n"
    "and also -platformpluginpath PATH, -platformtheme NAME, -plugin NAME,\n"
    "-visual ID, -nograb, -dograb, -testability, -widgetcount and\n"
    "-qmljsdebugger=OPTIONS. Qt reads each of them with two dashes too.\n"
    "\n"
    "The best score is kept in $XDG_CONFIG_HOME/quarrow/quarrow.ini\n"
    "(~/.config/quarrow/quarrow.ini without XDG_CONFIG_HOME).\n";

constexpr std::string_view TryHelp = "Try 'quarrow --help' for more information.\n";

struct TQtOption {
    std::string_view name;
    bool takesValue{false};
    bool joinedValue{false}; // also "-name=value"
};

// Qt takes its options out of the arguments in steps, each from what the
// steps before it left, and a value only where one follows: in
// "-style -platform offscreen" the platform step takes "-platform
// offscreen", and -style is left without a value. -geometry, -title and
// -icon are taken only on X11, and the X11 platform's own options there
// alone; elsewhere Qt ignores them, so they are passed on everywhere.
constexpr std::array CoreOptions{TQtOption{"-qmljsdebugger", true, true}};
constexpr std::array PlatformOptions{
    TQtOption{"-platformpluginpath", true}, TQtOption{"-platform", true},     TQtOption{"-platformtheme", true},
    TQtOption{"-qwindowgeometry", true},    TQtOption{"-qwindowtitle", true}, TQtOption{"-qwindowicon", true},
    TQtOption{"-geometry", true},           TQtOption{"-title", true},        TQtOption{"-icon", true},
};
constexpr std::array X11Options{
    TQtOption{"-display", true}, TQtOption{"-name", true}, TQtOption{"-visual", true},
    TQtOption{"-nograb"},        TQtOption{"-dograb"},
};
constexpr std::array GuiOptions{
    TQtOption{"-plugin", true},
    TQtOption{"-reverse"},
    TQtOption{"-session", true},
    TQtOption{"-testability"},
};
constexpr std::array WidgetOptions{
    TQtOption{"-style", true, true},
    TQtOption{"-stylesheet", true, true},
    TQtOption{"-widgetcount"},
};
constexpr std::array<std::span<const TQtOption>, 5> QtSteps{CoreOptions, PlatformOptions, X11Options, GuiOptions,
                                                            WidgetOptions};

// Qt reads "--option" as "-option".
std::string_view QtName(std::string_view argument)
{
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    return argument;
}

bool IsJoined(std::string_view name, const TQtOption& option)
{
    return option.joinedValue && name.size() > option.name.size() && name.starts_with(option.name) &&
           name[option.name.size()] == '=';
}

// What one of Qt's steps leaves of the arguments.
std::vector<std::string_view> AfterQtStep(const std::vector<std::string_view>& arguments,
                                          std::span<const TQtOption> options)
{
    std::vector<std::string_view> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = QtName(arguments[i]);
        const auto option = std::ranges::find_if(options, [name](const TQtOption& o) { return o.name == name; });
        if (option != options.end() && (!option->takesValue || i + 1 < arguments.size())) {
            i += option->takesValue ? 1 : 0;
            continue;
        }
        if (std::ranges::none_of(options, [name](const TQtOption& o) { return IsJoined(name, o); }))
            rest.push_back(arguments[i]);
    }
    return rest;
}

bool TakesValue(std::string_view argument)
{
    const std::string_view name = QtName(argument);
    return std::ranges::any_of(QtSteps, [name](std::span<const TQtOption> step) {
        return std::ranges::any_of(step, [name](const TQtOption& o) { return o.takesValue && o.name == name; });
    });
}

// A full disk or a closed pipe is a failure, not an answer.
int Print(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

int Complain(const std::string& problem)
{
    const std::string text = "quarrow: " + problem + '\n' + std::string(TryHelp);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 2;
}

int Version()
{
    return Print("Quarrow " + std::string(ProgramVersion) + '\n');
}

std::string Quoted(std::string_view text)
{
    return '\'' + std::string(text) + '\'';
}

// Short options may come together, as "-hv"; the first decides.
int ShortOptions(std::string_view letters)
{
    switch (letters.front()) {
    case 'h': return Print(Help);
    case 'v': return Version();
    default: return Complain("invalid option -- " + Quoted(letters.substr(0, 1)));
    }
}

// What an option that Qt does not take asks for.
int Answer(std::string_view option)
{
    if (option == "--help")
        return Print(Help);
    if (option == "--version")
        return Version();
    for (const std::string_view own : {"--help", "--version"})
        if (option.starts_with(own) && option[own.size()] == '=')
            return Complain("option " + Quoted(own) + " doesn't allow an argument");
    if (option.starts_with("--"))
        return Complain("unrecognized option " + Quoted(option));
    return ShortOptions(option.substr(1));
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv)
{
    std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    for (const std::span<const TQtOption> step : QtSteps)
        arguments = AfterQtStep(arguments, step);
    for (const std::string_view argument : arguments) {
        // Qt ignores what is no option, and an option of its own left
        // without a value by its earlier steps; the last argument, though,
        // has no value after it at all.
        if (argument == "--")
            return std::nullopt;
        const bool last = argument.data() == argv[argc - 1];
        if (TakesValue(argument) && last)
            return Complain("option " + Quoted(argument) + " requires an argument");
        if (argument.size() > 1 && argument.starts_with('-') && !TakesValue(argument))
            return Answer(argument);
    }
    return std::nullopt;
}
