// The game's state: the reset, the high-score step over the profile file, and
// the random generator.
#include "game/Variable.h"

#include "profile/IniFile.h"

#include <array>

namespace {

const QString KeyName = QStringLiteral("Name");
const QString KeyScore = QStringLiteral("Score");
const QString KeyRubbish = QStringLiteral("Rubbish Level");
const QString KeySpeed = QStringLiteral("Falling Speed");
const QString KeyLevel = QStringLiteral("Reached Level");

void LoadRecord(TIniFile& ini, TQuarrowvars& v)
{
    // No longer than the prompt takes, so every name the game writes reads
    // back whole, and a damaged file's name costs no more than that.
    v.HighScoreName = ini.ReadString(ProfileSection, KeyName, QStringLiteral("Vrel"), PromptMaxLength);
    // The numbers together: a name line of many megabytes is passed once
    // for the four of them.
    const std::array<TIniFile::TIntegerKey, 4> numbers{{{KeyScore, 1}, {KeyRubbish, 0}, {KeySpeed, 1}, {KeyLevel, 1}}};
    const std::vector<std::int32_t> read = ini.ReadIntegers(ProfileSection, numbers);
    v.HighScore = read[0];
    v.HighScoreRubbish = read[1];
    v.HighScoreSpeed = read[2];
    v.HighScoreLevel = read[3];
}

// All five keys are stored in one atomic write: a failure leaves the old file
// whole rather than half a record.
void StoreRecord(TIniFile& ini, const TQuarrowvars& v)
{
    ini.WriteString(ProfileSection, KeyName, v.HighScoreName);
    ini.WriteInteger(ProfileSection, KeyScore, v.HighScore);
    ini.WriteInteger(ProfileSection, KeyRubbish, v.HighScoreRubbish);
    ini.WriteInteger(ProfileSection, KeySpeed, v.HighScoreSpeed);
    ini.WriteInteger(ProfileSection, KeyLevel, v.HighScoreLevel);
    ini.UpdateFile();
}

} // namespace

void TQuarrow::ResetGame()
{
    FinalBoard = Board;
    IdleTicks = 0;
    if (GameVars.Score == StartupScore) {
        SavedKeyboardDelay = PresetKeyboardDelay;
        SavedKeyboardSpeed = PresetKeyboardSpeed;
    }
    InputLocked = false;
    GameOver = false;
    RedrawPending = false;
    MainForm.SetMainTimerInterval(1000);
    GameVars.FieldTop = 10;
    GameVars.FieldLeft = 10;
    GameVars.Rows = 20;
    GameVars.Columns = 10;
    GameVars.CellSize = 20;
    GameVars.Paused = 0;
    GameVars.MinInterval = 100;
    CheckHighScore();
    for (int r = 1; r <= GameVars.Rows; ++r)
        for (int c = 1; c <= GameVars.Columns; ++c)
            Board(r, c) = clWhite;
    GameVars.Level = 1;
    GameVars.Score = 0;
}

// The profile file lives only within this step; an exception from its write
// ends the reset here with InputLocked and GameOver still set.
void TQuarrow::CheckHighScore()
{
    TIniFile ini(MainForm.ProfilePath());
    if (GameVars.Score == StartupScore) {
        GameVars.InitialRubbish = 0;
        GameVars.Score = 0;
        LoadRecord(ini, GameVars);
        return;
    }
    if (GameVars.Score <= GameVars.HighScore)
        return;
    InputLocked = true;
    GameOver = true;
    QString name = GameVars.HighScoreName;
    if (MainForm.InputQuery(QStringLiteral("High Score"), QStringLiteral("Please, enter your name:"), name)) {
        GameVars.HighScoreName = name;
        Scored = true;
        GameVars.HighScore = GameVars.Score;
        GameVars.HighScoreLevel = GameVars.Level;
        GameVars.HighScoreRubbish = GameVars.InitialRubbish;
        GameVars.HighScoreSpeed = MainForm.SpinValue(TControl::FallSpeedEdit);
    }
    StoreRecord(ini, GameVars);
    InputLocked = false;
    GameOver = false;
}

void TQuarrow::Reseed()
{
    Seed = MainForm.UtcTimeOfDayMs();
}

std::int32_t TQuarrow::RandomBelow(std::int32_t n)
{
    Seed = Seed * 134775813u + 1u;
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(Seed) * static_cast<std::uint32_t>(n)) >> 32);
}

double TQuarrow::RandomFraction()
{
    Seed = Seed * 134775813u + 1u;
    return static_cast<double>(Seed) / 4294967296.0;
}
