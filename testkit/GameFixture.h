#pragma once
// One game on an in-memory window, set up as tests, benchmarks, the soak
// driver and the fuzzer need it, and the high-score record as they read and
// write it through the game.
//
// The fixture holds the window (a TMemoryForm, or a kind of it that records
// more), the game on it, and a profile file in a temporary folder of its own
// unless the caller names one: to share it between runs of the program, or
// to put it where writing fails. Closing the window runs the close query, and
// the closing of the name prompt the activation handler, as a real window's
// do. Nothing of the game runs until the caller starts it; a test derives
// from the fixture for a starting state only its own cases need.

#include "game/Variable.h"
#include "testkit/MemoryForm.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <optional>

inline const QString ProfileName = QStringLiteral("quarrow.ini");

// The five values of a high score, as the game holds them and the profile
// file keeps them.
struct TRecord {
    QString Name;
    std::int32_t Score{};
    std::int32_t Rubbish{};
    std::int32_t Speed{};
    std::int32_t Level{};
    bool operator==(const TRecord&) const = default;
};

// The record a game holds while no profile file holds one.
inline const TRecord RecordWithoutFile{QStringLiteral("Vrel"), 1, 0, 1, 1};

TRecord RecordOf(const TQuarrow& game);

// What a record becomes on its way through the profile file and back: the
// name as StoredName() tells, the numbers as they were.
TRecord AsStored(TRecord record);

// For failure messages: a long name is cut short, its length told.
QString Describe(const TRecord& record);
// The same for Qt Test's comparisons, which find it beside TRecord.
char* toString(const TRecord& record);

// The reset the window runs once at start-up: with StartupScore it loads the
// stored record instead of running the high-score step.
void StartUp(TQuarrow& game);

// How the player answers the name prompt of a new record.
enum class TPrompt { Confirm, Cancel };

// The game ends, or is restarted, with the result's score, level, rubbish and
// falling speed; a new record is asked for a name, and a confirmed prompt
// gets the result's name. The reset's write of the record can fail: the
// message it failed with, or nothing.
std::optional<QString> FinishWith(TMemoryForm& form, TQuarrow& game, const TRecord& result, TPrompt prompt);

// What a new start of the program finds in the profile file at `path`.
TRecord ReadAtStartUp(const QString& path);

template <typename TForm = TMemoryForm>
class TGameFixture {
    // First: the window keeps a path inside it.
    std::optional<QTemporaryDir> m_dir;

public:
    // The profile file in a temporary folder of the fixture's own.
    TGameFixture() : m_dir(std::in_place), Form(m_dir->filePath(ProfileName))
    {
        if (!m_dir->isValid())
            qFatal("no temporary folder for the profile file: %s", qPrintable(m_dir->errorString()));
        ConnectWindowEvents();
    }
    explicit TGameFixture(const QString& profilePath) : Form(profilePath) { ConnectWindowEvents(); }
    TGameFixture(const TGameFixture&) = delete;
    TGameFixture& operator=(const TGameFixture&) = delete;

    // The reset alone: no layout, no element, nothing painted.
    void StartUp() { ::StartUp(Game); }
    // The window's creation handler, as at a start of the program `clock` ms
    // after midnight (UTC).
    void Create(std::uint32_t clock)
    {
        Form.Clock = clock;
        Game.FormCreate();
    }

    // A key as the window takes it: the game first, then the focused control.
    void KeyDown(std::uint16_t key)
    {
        Game.FormKeyDown(key);
        Form.KeyToFocusedControl();
    }

    QString ProfilePath() const { return Form.ProfilePath(); }
    TRecord Record() const { return RecordOf(Game); }
    std::optional<QString> FinishWith(const TRecord& result, TPrompt prompt = TPrompt::Confirm)
    {
        return ::FinishWith(Form, Game, result, prompt);
    }

    TForm Form;
    TQuarrow Game{Form};
    // The close queries that closing the window ran.
    int CloseQueries{0};

private:
    void ConnectWindowEvents()
    {
        Form.OnClose = [this] {
            bool canClose = true;
            Game.FormCloseQuery(canClose);
            ++CloseQueries;
        };
        Form.OnActivate = [this] { Game.FormPaint(); };
    }
};
