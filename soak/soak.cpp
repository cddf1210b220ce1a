// Plays long random sequences of window events through the game's handlers on
// an in-memory window and checks, after every one of them, that the game is in
// a state it can be in. Usage:
//   quarrow_soak [--steps N] [--seed S] [--watchdog SECONDS]
// The seed is printed first; the same seed and step count replay a run
// exactly (the clock is simulated too). A failed check prints the step and
// the seed and exits with 1; a step that does not return within the watchdog
// time exits with 2.

#include "game/Elements.h"
#include "game/Variable.h"
#include "profile/IniFile.h"
#include "testkit/BoardPicture.h"
#include "testkit/FlagState.h"
#include "testkit/GameFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

std::uint32_t g_seed = 0;
std::atomic<std::uint64_t> g_step{0};
// Start of the running step in steady-clock nanoseconds; 0 between runs.
std::atomic<std::int64_t> g_stepStart{0};

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "soak: FAILED at step %llu (seed %u): %s\n  replay: quarrow_soak --seed %u --steps %llu\n",
                 static_cast<unsigned long long>(g_step.load()), g_seed, what.c_str(), g_seed,
                 static_cast<unsigned long long>(g_step.load() + 1));
    std::fflush(stderr);
    std::_Exit(1);
}

void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// A step that never returns (a loop that cannot end) is caught here: the
// main thread is stuck, so another thread has to notice.
void Watchdog(double limitSeconds, const std::atomic<bool>& done)
{
    const auto limit = static_cast<std::int64_t>(limitSeconds * 1e9);
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t start = g_stepStart.load();
        if (start != 0 && NowNs() - start > limit) {
            std::fprintf(stderr, "soak: HUNG: step %llu (seed %u) has run for more than %.1f s\n",
                         static_cast<unsigned long long>(g_step.load()), g_seed, limitSeconds);
            std::fflush(stderr);
            std::_Exit(2);
        }
    }
}

// The game's own account of its flags, with the flags spelled out on failure.
TFlagState StateOf(const TQuarrow& g, bool inPrompt)
{
    const TFlagState state = FlagState(g, inPrompt);
    if (state == TFlagState::Invalid) {
        char what[200];
        std::snprintf(what, sizeof what,
                      "flags in no allowed combination: Paused %d InputLocked %d GameOver %d GameOverShown %d "
                      "RedrawPending %d, %s the name prompt",
                      int(g.GameVars.Paused), int(g.InputLocked), int(g.GameOver), int(g.GameOverShown),
                      int(g.RedrawPending), inPrompt ? "inside" : "outside");
        Fail(what);
    }
    return state;
}

struct TStats {
    std::uint64_t Steps{};
    std::uint64_t GameOvers{};
    std::uint64_t Restarts{};
    std::uint64_t Records{};
    std::uint64_t Cancels{};
    std::uint64_t Pauses{};
    std::uint64_t Closes{};
    std::uint64_t Launches{};
    int MaxLevel{1};
};

class TSoak {
public:
    TSoak(QString profile, std::uint32_t seed) : m_rng(seed), m_profile(std::move(profile))
    {
        // The user's own keyboard repeat, to be found again after every close.
        m_userDelay = Uniform(0, 3);
        m_userSpeed = static_cast<std::uint32_t>(Uniform(0, 31));
        m_clock = static_cast<std::uint32_t>(Uniform(0, DayMs - 1));
    }

    void Run(std::uint64_t steps)
    {
        Launch();
        for (std::uint64_t i = 0; i < steps; ++i) {
            g_step.store(i);
            g_stepStart.store(NowNs());
            Step();
            CheckAll(false);
        }
        g_stepStart.store(0);
        m_stats.Steps = steps;
    }

    const TStats& Stats() const { return m_stats; }
    const TQuarrow& Game() const { return m_run->Game; }
    int Rows() const { return m_rows + m_run->Form.Beeps; }

private:
    static constexpr int DayMs = 86'400'000;

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // Mostly a little rubbish, sometimes up to the most the spin box allows:
    // twelve rows of it leave room for few elements.
    int RandomRubbish() { return Chance(0.3) ? Uniform(0, 12) : Uniform(0, 2); }

    QString RandomName()
    {
        static const QString pool = QString::fromUtf8(
            "abcdefghijklmnopqrstuvwxyz ABCXYZ 0123456789 =;[]\"'#<>\\ "
            "äöüßéÅŁ山田Ω€");
        const int roll = Uniform(0, 99);
        const int length = roll < 5 ? 0 : roll < 85 ? Uniform(1, 20) : Uniform(250, 300);
        QString name;
        for (int i = 0; i < length; ++i)
            name.append(pool[Uniform(0, static_cast<int>(pool.size()) - 1)]);
        return name;
    }

    // The nested loop of the modal prompt: the dialog takes the focus, the
    // timers go on firing, and in the end the player answers.
    void Prompting()
    {
        CheckAll(true);
        if (Chance(0.9)) {
            m_run->Game.FormDeactivate();
            CheckAll(true);
        }
        for (int n = Uniform(0, 6); n > 0; --n) {
            AdvanceClock();
            if (Chance(0.5))
                m_run->Game.MainTimerTimer();
            else
                m_run->Game.NokeystrokesTimerTimer();
            CheckAll(true);
        }
        if (Chance(0.8))
            m_run->Form.PromptAnswer = RandomName();
        else
            m_run->Form.PromptAnswer.reset();
    }

    // A start of the program: a new window on the desktop as the last run
    // left it, reading the profile file that run left.
    void Launch()
    {
        if (m_run)
            m_rows += m_run->Form.Beeps;
        m_run.reset();
        m_run = std::make_unique<TGameFixture<>>(m_profile);
        m_run->Form.KeyboardDelay = m_userDelay;
        m_run->Form.KeyboardSpeed = m_userSpeed;
        m_run->Form.WhilePrompting = [this] { Prompting(); };
        m_run->Create(m_clock);
        ++m_stats.Launches;
        Check(m_run->Form.KeyboardDelay == 0 && m_run->Form.KeyboardSpeed == 10,
              "the game's own keyboard repeat not set");
        m_highScore = m_run->Game.GameVars.HighScore;
        CheckAll(false);
    }

    // The program ends (the window closed as by its close box, or after
    // Escape) and starts again, sometimes after the user deleted its file.
    // The new run must show the record the last one held.
    void Relaunch()
    {
        bool canClose = true;
        m_run->Game.FormCloseQuery(canClose);
        Check(m_run->Form.KeyboardDelay == m_userDelay && m_run->Form.KeyboardSpeed == m_userSpeed,
              "the user's keyboard repeat not put back on close");
        const bool deleted = Chance(0.2) && QFile::remove(m_profile);
        const TRecord before = m_run->Record();
        Launch();
        if (deleted) {
            Check(m_run->Record() == RecordWithoutFile, "a start without the file did not read the defaults");
            return;
        }
        Check(m_run->Record() == AsStored(before),
              "the next start of the program read another record than the last run held");
    }

    void AdvanceClock()
    {
        const int ms = Chance(0.01) ? Uniform(0, DayMs - 1) : Uniform(0, 1100);
        m_clock = static_cast<std::uint32_t>((static_cast<std::int64_t>(m_clock) + ms) % DayMs);
        m_run->Form.Clock = m_clock;
    }

    void Key(std::uint16_t key)
    {
        const bool wasPaused = m_run->Game.GameVars.Paused == 1;
        const int closes = m_run->Form.CloseRequests;
        m_run->Game.FormKeyDown(key);
        if (key == VK_ESCAPE && !wasPaused) {
            Check(m_run->Form.CloseRequests == closes + 1, "Escape did not close");
            Check(m_run->Form.KeyboardDelay == m_userDelay && m_run->Form.KeyboardSpeed == m_userSpeed,
                  "the user's keyboard repeat not put back on close");
            ++m_stats.Closes;
            if (Chance(0.5))
                Relaunch();
        }
    }

    // Where the falling element should go: every turn and shift the game's
    // own moves allow from where it stands, each dropped straight down and
    // judged by the board it leaves. The first key towards the best of them.
    std::uint16_t PlannedKey()
    {
        const TElement saved = m_run->Game.Current;
        double best = -1e300;
        int bestTurns = 0;
        int bestShift = 0;
        for (int turns = 0; turns < 4; ++turns) {
            m_run->Game.Current = saved;
            bool turned = true;
            for (int t = 0; t < turns && turned; ++t) {
                const TElement before = m_run->Game.Current;
                m_run->Game.RotateElement();
                turned = !(m_run->Game.Current == before);
            }
            if (!turned)
                continue;
            const TElement base = m_run->Game.Current;
            for (int direction : {-1, 1}) {
                m_run->Game.Current = base;
                for (int shift = 0; shift < BoardColumns; ++shift) {
                    if (shift > 0) {
                        const TElement before = m_run->Game.Current;
                        if (direction < 0)
                            m_run->Game.MoveLeft();
                        else
                            m_run->Game.MoveRight();
                        if (m_run->Game.Current == before)
                            break;
                    }
                    if (shift == 0 && direction > 0)
                        continue;
                    const double value = Judge(m_run->Game.Current);
                    if (value > best) {
                        best = value;
                        bestTurns = turns;
                        bestShift = direction * shift;
                    }
                }
            }
        }
        m_run->Game.Current = saved;
        if (bestTurns > 0)
            return VK_UP;
        if (bestShift != 0)
            return bestShift < 0 ? VK_LEFT : VK_RIGHT;
        return VK_DOWN;
    }

    // The board after dropping the element straight down and removing the
    // full rows: rows score, height, holes and bumps cost.
    double Judge(const TElement& e) const
    {
        TBoard board = m_run->Game.Board;
        int drop = 0;
        for (;; ++drop) {
            bool blocked = false;
            for (const TSquare& s : e.Squares)
                blocked = blocked || s.Row + drop == BoardRows || board(s.Row + drop + 1, s.Col) != clWhite;
            if (blocked)
                break;
        }
        for (const TSquare& s : e.Squares)
            board(s.Row + drop, s.Col) = s.Color;
        int lines = 0;
        std::array<int, BoardColumns> height{};
        int holes = 0;
        for (int r = BoardRows; r >= 1; --r) {
            bool full = true;
            for (int c = 1; c <= BoardColumns; ++c)
                full = full && board(r, c) != clWhite;
            if (full) {
                ++lines;
                continue;
            }
            const int level = BoardRows - r + 1 - lines;
            for (int c = 1; c <= BoardColumns; ++c) {
                if (board(r, c) != clWhite) {
                    holes += level - 1 - height[static_cast<std::size_t>(c - 1)];
                    height[static_cast<std::size_t>(c - 1)] = level;
                }
            }
        }
        int total = 0;
        int bumps = 0;
        for (int c = 0; c < BoardColumns; ++c) {
            total += height[static_cast<std::size_t>(c)];
            if (c > 0)
                bumps += std::abs(height[static_cast<std::size_t>(c)] - height[static_cast<std::size_t>(c - 1)]);
        }
        return 0.76 * lines - 0.51 * total - 0.36 * holes - 0.18 * bumps;
    }

    // Planned play (which removes rows and reaches high levels) alternates
    // with stretches of random keys (which end games) and, now and then,
    // short stretches without input, in which elements fall on their own
    // and the idle pause comes.
    void Step()
    {
        AdvanceClock();
        if (m_idle ? Chance(0.03) : Chance(0.001))
            m_idle = !m_idle;
        if (Chance(0.0005))
            m_planned = !m_planned;
        const bool wasPaused = m_run->Game.GameVars.Paused == 1;
        const int prompts = m_run->Form.Prompts;
        const bool gameOverBefore = m_run->Game.GameOverShown;

        // Out of 10000: the clock's tick most often, then the arrow keys; the
        // events that end or interrupt a game rarely, so that games get far.
        const int roll = Uniform(0, 9999);
        if (m_idle) {
            if (roll < 8000)
                m_run->Game.MainTimerTimer();
            else
                m_run->Game.NokeystrokesTimerTimer();
        } else if (roll < 4300) {
            m_run->Game.MainTimerTimer();
        } else if (roll < 4600) {
            m_run->Game.NokeystrokesTimerTimer();
        } else if (roll < 9000) {
            static constexpr std::array<std::uint16_t, 6> arrows{VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_DOWN, VK_DOWN};
            const bool plan = m_planned && !m_run->Game.GameOver && m_run->Game.GameVars.Paused == 0;
            Key(plan ? PlannedKey() : arrows[static_cast<std::size_t>(Uniform(0, 5))]);
        } else if (roll < 9002 || (m_run->Game.GameOver && roll < 9300)) {
            Key(VK_RETURN);
        } else if (roll < 9012) {
            Key(VK_ESCAPE);
        } else if (roll < 9300) {
            // Space, Shift, a letter, a digit, or a key the window maps to 0.
            static constexpr std::array<std::uint16_t, 6> others{32, 16, 'A', '7', 0, 112};
            Key(others[static_cast<std::size_t>(Uniform(0, 5))]);
        } else if (roll < 9400) {
            m_run->Game.FormMouseDown();
        } else if (roll < 9500) {
            m_run->Game.FallSpeedEditMouseDown();
        } else if (roll < 9550) {
            m_run->Game.FormDeactivate();
        } else if (roll < 9600 || (!m_run->Form.Active && roll < 9800)) {
            // Switching to another program and back.
            m_run->Form.Active = !m_run->Form.Active;
        } else if (roll < 9650) {
            m_run->Game.FormPaint();
        } else if (roll < 9651) {
            Relaunch();
        } else if (roll < 9652) {
            m_run->Form.Control(TControl::RubbishSpinEdit).Value = RandomRubbish();
            m_run->Game.RestartButtonClick();
            ++m_stats.Restarts;
        } else if (roll < 9850) {
            m_run->Form.Control(TControl::FallSpeedEdit).Value = Uniform(1, 30);
        } else {
            m_run->Form.Control(TControl::RubbishSpinEdit).Value = RandomRubbish();
        }

        if (!wasPaused && m_run->Game.GameVars.Paused == 1)
            ++m_stats.Pauses;
        if (!gameOverBefore && m_run->Game.GameOverShown)
            ++m_stats.GameOvers;
        if (m_run->Form.Prompts != prompts)
            CheckStoredRecord();
    }

    // After a name prompt the file holds the record in memory, the one a new
    // start of the program would show.
    void CheckStoredRecord()
    {
        if (m_run->Form.PromptAnswer)
            ++m_stats.Records;
        else
            ++m_stats.Cancels;
        const TRecord held = AsStored(m_run->Record());
        const TRecord stored = ReadAtStartUp(m_profile);
        Check(stored.Name == held.Name, "the stored name differs from the record");
        Check(stored == held, "the stored record differs from the one in memory");
    }

    void CheckAll(bool inPrompt)
    {
        const TQuarrow& g = m_run->Game;
        const TQuarrowvars& v = g.GameVars;
        const TFlagState state = StateOf(g, inPrompt);

        Check(v.Rows == BoardRows && v.Columns == BoardColumns, "board size changed");
        for (int r = 1; r <= BoardRows; ++r)
            for (int c = 1; c <= BoardColumns; ++c)
                Check(g.Board(r, c) == clWhite || IsPieceColor(g.Board(r, c)), "a cell of no piece colour");
        if (state == TFlagState::Running || state == TFlagState::Paused) {
            for (const TSquare& s : g.Current.Squares)
                Check(s.Row >= 1 && s.Row <= BoardRows && s.Col >= 1 && s.Col <= BoardColumns,
                      "a square of the falling element off the board");
        }
        if (state == TFlagState::GameOver) {
            // The game-over reset has already cleared what the next game needs.
            Check(v.Score == 0 && v.Level == 1 && m_run->Form.Interval == 1000, "game over left score, level or clock");
            Check(IsEmpty(g.Board), "game over left a cell on the board");
        }
        Check(v.Level >= 1 && v.Level <= 10, "Level outside 1..10");
        Check(m_run->Form.Interval >= 71 && m_run->Form.Interval <= 1000,
              "the game clock's interval outside 71..1000 ms");
        Check(v.Score >= 0, "negative score");
        Check(g.IdleTicks >= 0, "negative idle count");
        Check(v.HighScore >= m_highScore, "the high score went down");
        m_highScore = v.HighScore;
        Check(g.SavedKeyboardDelay == m_userDelay && g.SavedKeyboardSpeed == m_userSpeed,
              "the saved keyboard repeat is not the user's");
        m_stats.MaxLevel = std::max(m_stats.MaxLevel, v.Level);
    }

    std::mt19937 m_rng;
    QString m_profile;
    std::unique_ptr<TGameFixture<>> m_run;
    std::uint32_t m_clock{};
    int m_rows{};
    TStats m_stats;
    bool m_idle{false};
    bool m_planned{true};
    std::int32_t m_highScore{};
    std::int32_t m_userDelay{};
    std::uint32_t m_userSpeed{};
};

bool ParseNumber(const char* text, unsigned long long max, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value <= max && text[0] != '-';
}

} // namespace

int main(int argc, char* argv[])
{
    unsigned long long steps = 1'000'000;
    unsigned long long seed = 0;
    bool seedGiven = false;
    double watchdog = 5.0;
    // Every option takes a value.
    for (int i = 1; i < argc; i += 2) {
        const bool hasValue = i + 1 < argc;
        unsigned long long value = 0;
        if (std::strcmp(argv[i], "--steps") == 0 && hasValue && ParseNumber(argv[i + 1], ~0ULL, value)) {
            steps = value;
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue && ParseNumber(argv[i + 1], 0xFFFFFFFFULL, value)) {
            seed = value;
            seedGiven = true;
        } else if (std::strcmp(argv[i], "--watchdog") == 0 && hasValue && ParseNumber(argv[i + 1], 3600, value) &&
                   value > 0) {
            watchdog = static_cast<double>(value);
        } else {
            std::fprintf(stderr, "usage: %s [--steps N] [--seed S (0..4294967295)] [--watchdog SECONDS]\n", argv[0]);
            return 64;
        }
    }
    if (!seedGiven)
        seed = static_cast<std::uint32_t>(std::random_device{}() ^
                                          static_cast<std::uint32_t>(TClock::now().time_since_epoch().count()));
    g_seed = static_cast<std::uint32_t>(seed);
    std::printf("soak: seed %u, %llu steps\n", g_seed, steps);
    std::fflush(stdout);

    // Records are written to a file system in memory where there is one.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/quarrow-soak-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "soak: cannot create a temporary folder in %s\n", qPrintable(base));
        return 1;
    }

    // The canvas paints text, which needs fonts, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QGuiApplication app(argc, argv);

    std::atomic<bool> done{false};
    std::thread watchdogThread(Watchdog, watchdog, std::cref(done));
    const auto start = TClock::now();
    TSoak soak(dir.filePath(QStringLiteral("quarrow.ini")), g_seed);
    try {
        soak.Run(steps);
    } catch (const EIniFileException& e) {
        Fail("the record could not be written: " + e.Message().toStdString());
    }
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    done.store(true);
    watchdogThread.join();

    const TStats& s = soak.Stats();
    const TQuarrowvars& v = soak.Game().GameVars;
    std::printf("soak: %llu steps, seed %u, %.1f s (%.0f steps/s)\n", static_cast<unsigned long long>(s.Steps), g_seed,
                seconds, seconds > 0 ? static_cast<double>(s.Steps) / seconds : 0.0);
    std::printf(
        "soak: %llu program starts, %llu game overs, %llu restarts, %d rows removed, highest level %d, "
        "%llu pauses, %llu closes, %llu records and %llu cancelled prompts; last high score %d\n",
        static_cast<unsigned long long>(s.Launches), static_cast<unsigned long long>(s.GameOvers),
        static_cast<unsigned long long>(s.Restarts), soak.Rows(), s.MaxLevel, static_cast<unsigned long long>(s.Pauses),
        static_cast<unsigned long long>(s.Closes), static_cast<unsigned long long>(s.Records),
        static_cast<unsigned long long>(s.Cancels), v.HighScore);
    return 0;
}
