// Start-up time and peak memory of two programs, measured from outside and
// alike for both, so neither needs any hook:
//
//   startup_probe RUNS HOLD_MS NAME_A PROGRAM_A NAME_B PROGRAM_B [NAME PROGRAM ...]
//
// A PROGRAM may carry arguments after its path, separated by spaces.
//
// Each run takes the time, forks and executes the program, and watches the X
// server (the one in DISPLAY) for top-level windows. The first frame is the
// moment a viewable 440x420 window shows the first picture's signature: the
// button face at client (5,5), the black outline of the playfield at (9,9)
// and its white inside at (10,10). The window is polled every millisecond.
// The CPU time the program has used by then (all its threads, as the
// scheduler counts it) is read from /proc alongside: unlike the wall time it
// hardly depends on what else the machine is doing.
// HOLD_MS later the program gets SIGTERM; its peak resident set comes from
// wait4(). One unrecorded run of each program warms the caches, then the
// rounds alternate A B C, C B A, A B C ..., so none always goes first.
//
// Prints one line per run on stderr and, on stdout:
//   <name> runs=<n> failed=<n> frame_ms=<median> frame_p90_ms=<p90> mapped_ms=<median> cpu_ms=<median>
//          rss_kb=<median> rss_max_kb=<max>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ClientWidth = 440;
constexpr int ClientHeight = 420;
constexpr double TimeoutMs = 20000.0;

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Windows vanish and change state under our feet; a failed request just
// means "not this one, not yet".
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct TRun {
    double FrameMs{-1};
    double MappedMs{-1};
    double CpuMs{-1};
    long RssKb{-1};
};

// Sum of the run times of all threads of a process, in milliseconds.
double ThreadTimeMs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    double ns = 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if (FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r")) {
            unsigned long long run = 0;
            if (std::fscanf(f, "%llu", &run) == 1)
                ns += static_cast<double>(run);
            std::fclose(f);
        }
    }
    closedir(d);
    return ns / 1e6;
}

struct TProgram {
    std::string Name;
    std::string Command; // the path, then any arguments
    std::vector<TRun> Runs;
};

bool ShowsFirstFrame(Display* d, Window w, bool& viewable)
{
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) == 0)
        return false;
    viewable = a.map_state == IsViewable && a.width == ClientWidth && a.height == ClientHeight;
    if (!viewable)
        return false;
    XImage* image = XGetImage(d, w, 5, 5, 6, 6, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long face = XGetPixel(image, 0, 0);
    const unsigned long outline = XGetPixel(image, 4, 4);
    const unsigned long inside = XGetPixel(image, 5, 5);
    XDestroyImage(image);
    const unsigned long white = WhitePixel(d, DefaultScreen(d));
    const unsigned long black = BlackPixel(d, DefaultScreen(d));
    return outline == black && inside == white && face != black && face != white;
}

void EndChild(pid_t pid, TRun& run)
{
    kill(pid, SIGTERM);
    const auto start = TClock::now();
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            run.RssKb = usage.ru_maxrss;
            return;
        }
        if (done < 0 && errno != EINTR)
            return;
        if (MsSince(start) > 5000.0)
            kill(pid, SIGKILL);
        usleep(1000);
    }
}

// "path arg ..." as the argument vector of execv
std::vector<std::string> Words(const std::string& command)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < command.size()) {
        const std::size_t end = std::min(command.find(' ', at), command.size());
        if (end > at)
            words.push_back(command.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

TRun RunOnce(Display* d, const std::string& command, int holdMs)
{
    const std::vector<std::string> words = Words(command);
    const std::string& path = words.front();
    const Window root = DefaultRootWindow(d);
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
    }

    TRun run;
    const auto start = TClock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& w : words)
            args.push_back(const_cast<char*>(w.c_str()));
        args.push_back(nullptr);
        execv(path.c_str(), args.data());
        std::perror("execv");
        _exit(127);
    }

    std::vector<Window> candidates;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root && !e.xcreatewindow.override_redirect)
                candidates.push_back(e.xcreatewindow.window);
            else if (e.type == DestroyNotify)
                std::erase(candidates, e.xdestroywindow.window);
        }
        bool seen = false;
        for (Window w : candidates) {
            bool viewable = false;
            const bool frame = ShowsFirstFrame(d, w, viewable);
            if (viewable && run.MappedMs < 0)
                run.MappedMs = MsSince(start);
            if (frame) {
                run.FrameMs = MsSince(start);
                run.CpuMs = ThreadTimeMs(pid);
                seen = true;
                break;
            }
        }
        if (seen || MsSince(start) > TimeoutMs)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its first frame\n", path.c_str());
            return run;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 1);
    }
    if (run.FrameMs >= 0)
        usleep(static_cast<useconds_t>(holdMs) * 1000);
    EndChild(pid, run);
    return run;
}

template <typename T>
T Percentile(std::vector<T> v, double p)
{
    if (v.empty())
        return T(-1);
    std::sort(v.begin(), v.end());
    // nearest rank
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * static_cast<double>(v.size()))));
    return v[std::min(rank, v.size()) - 1];
}

template <typename T>
T Median(std::vector<T> v)
{
    if (v.empty())
        return T(-1);
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 7 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s RUNS HOLD_MS NAME_A PROGRAM_A NAME_B PROGRAM_B [NAME PROGRAM ...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int holdMs = std::atoi(argv[2]);
    std::vector<TProgram> programs;
    for (int i = 3; i + 1 < argc; i += 2)
        programs.push_back({argv[i], argv[i + 1], {}});
    const int count = static_cast<int>(programs.size());

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    // The programs must not inherit our connection.
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

    for (TProgram& p : programs)
        RunOnce(d, p.Command, holdMs);
    for (int i = 0; i < count * runs; ++i) {
        // A B C C B A A B C ...
        const int round = i / count;
        const int which = round % 2 == 0 ? i % count : count - 1 - i % count;
        TProgram& p = programs[which];
        usleep(200 * 1000); // let the server and the window manager settle
        const TRun run = RunOnce(d, p.Command, holdMs);
        std::fprintf(stderr, "run %d %s frame_ms=%.1f mapped_ms=%.1f cpu_ms=%.1f rss_kb=%ld\n", i, p.Name.c_str(),
                     run.FrameMs, run.MappedMs, run.CpuMs, run.RssKb);
        p.Runs.push_back(run);
    }

    for (const TProgram& p : programs) {
        std::vector<double> frame, mapped, cpu;
        std::vector<long> rss;
        int failed = 0;
        for (const TRun& r : p.Runs) {
            if (r.FrameMs < 0) {
                ++failed;
                continue;
            }
            frame.push_back(r.FrameMs);
            mapped.push_back(r.MappedMs);
            cpu.push_back(r.CpuMs);
            rss.push_back(r.RssKb);
        }
        std::printf(
            "%s runs=%zu failed=%d frame_ms=%.1f frame_p90_ms=%.1f mapped_ms=%.1f cpu_ms=%.1f rss_kb=%ld "
            "rss_max_kb=%ld\n",
            p.Name.c_str(), frame.size(), failed, Median(frame), Percentile(frame, 0.9), Median(mapped), Median(cpu),
            Median(rss), rss.empty() ? -1L : *std::max_element(rss.begin(), rss.end()));
    }
    XCloseDisplay(d);
    return 0;
}
