/*
 * Moves a high-score record into and out of a game. FinishWith plants a result and runs the reset
 * that may store it; ReadAtStartUp then starts a second game on the same file to see what was
 * kept.
 */
#include "testkit/GameFixture.h"

#include "profile/IniFile.h"
#include "testkit/StoredName.h"

TRecord RecordOf(const TQuarrow& game)
{
    const TQuarrowvars& v = game.GameVars;
    return {v.HighScoreName, v.HighScore, v.HighScoreRubbish, v.HighScoreSpeed, v.HighScoreLevel};
}

TRecord AsStored(TRecord record)
{
    record.Name = StoredName(record.Name);
    return record;
}

QString Describe(const TRecord& r)
{
    return QStringLiteral("{Name \"%1\" (%2 chars), Score %3, Rubbish %4, Speed %5, Level %6}")
        .arg(r.Name.left(80))
        .arg(r.Name.size())
        .arg(r.Score)
        .arg(r.Rubbish)
        .arg(r.Speed)
        .arg(r.Level);
}

char* toString(const TRecord& record)
{
    // Qt Test frees the returned text with delete[], so it must come from qstrdup.
    return qstrdup(Describe(record).toUtf8().constData());
}

void StartUp(TQuarrow& game)
{
    // Must be set before the reset, which tells a start-up from a finished game by it.
    game.GameVars.Score = StartupScore;
    game.ResetGame();
}

std::optional<QString> FinishWith(TMemoryForm& form, TQuarrow& game, const TRecord& result, TPrompt prompt)
{
    TQuarrowvars& v = game.GameVars;
    v.Score = result.Score;
    v.Level = result.Level;
    v.InitialRubbish = result.Rubbish;
    // The speed is entered in the edit control, unlike the other numbers, which go straight into
    // GameVars.
    form.Control(TControl::FallSpeedEdit).Value = result.Speed;
    form.PromptAnswer = prompt == TPrompt::Confirm ? std::optional<QString>(result.Name) : std::nullopt;
    try {
        game.ResetGame();
    } catch (const EIniFileException& e) {
        return e.Message();
    }
    return std::nullopt;
}

TRecord ReadAtStartUp(const QString& path)
{
    TGameFixture<> run(path);
    run.StartUp();
    return run.Record();
}
