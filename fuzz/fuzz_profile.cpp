// Any bytes at all as the profile file. The game's start-up reset must come
// back with a record (the stored values or the defaults) without crashing or
// hanging; the record must survive being written back by the game, after a
// cancelled and after a confirmed name prompt, and read the same again.
// A sanitizer report, a timeout or a failed check below is a finding; the
// input that caused it is saved by libFuzzer and replays with
//   fuzz_profile crash-<hash>

#include "game/Variable.h"
#include "testkit/BoardPicture.h"
#include "testkit/FileBytes.h"
#include "testkit/GameFixture.h"
#include "testkit/MemoryForm.h"
#include "testkit/StoredName.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
// Windows are made once: each holds a canvas the size of the game's, whose
// allocation would otherwise cost more than everything else an input does.
std::unique_ptr<TMemoryForm> g_form;
std::unique_ptr<TMemoryForm> g_readForm;

void Check(bool ok, const char* what, const QString& detail = {})
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_profile: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// What every reset leaves behind, whatever the file held.
void CheckFreshGame(const TQuarrow& game)
{
    Check(!game.InputLocked && !game.GameOver, "a reset returned with the game locked");
    Check(game.GameVars.Score == 0 && game.GameVars.Level == 1, "a reset left score or level");
    Check(IsEmpty(game.Board), "a reset left a cell on the board");
}

// The start-up reset of a new game on `form`: no prompt, a fresh game.
void CheckedStartUp(TMemoryForm& form, TQuarrow& game)
{
    const int prompts = form.Prompts;
    StartUp(game);
    Check(form.Prompts == prompts, "the start-up reset prompted");
    CheckFreshGame(game);
}

// The record as a newly started game reads it.
TRecord Reread()
{
    TQuarrow game(*g_readForm);
    CheckedStartUp(*g_readForm, game);
    return RecordOf(game);
}

// The bytes of a name in Windows-1252, for telling whether a name read from
// the file came from its bytes; nothing when the code page cannot write it.
// Encoded by Qt, not by the reader's own decoder run backwards, so that a
// wrong character in the reader shows up as a name the file does not hold.
std::optional<QByteArray> ToCp1252(const QString& text)
{
    QStringEncoder cp1252("windows-1252");
    const QByteArray bytes = cp1252(text);
    if (cp1252.hasError())
        return std::nullopt;
    return bytes;
}

// A value is one line of the file with the blanks around it dropped.
void CheckName(const QString& name, const QByteArray& input)
{
    for (const QChar c : name)
        Check(c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0), "a line break or NUL in the name");
    Check(name.isEmpty() || (!IsBlank(name.front()) && !IsBlank(name.back())), "blanks around the name", name.left(80));
    if (name == RecordWithoutFile.Name || name.isEmpty())
        return;
    const std::optional<QByteArray> cp1252 = ToCp1252(name);
    Check(input.contains(name.toUtf8()) || (cp1252 && input.contains(*cp1252)), "a name the file does not hold",
          name.left(80));
}

// A number read from the file must be written there, in decimal or in hex.
void CheckNumber(std::int32_t value, std::int32_t def, const QByteArray& lowered, const char* key)
{
    if (value == def)
        return;
    const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
    Check(lowered.contains(QByteArray::number(magnitude)) || lowered.contains(QByteArray::number(magnitude, 16)),
          "a number the file does not hold", QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value));
}

// A name typed at the prompt, made from the input: every byte, controls and
// all, and a CJK letter for the top bytes so that names are not just Latin-1.
QString AnswerFrom(const QByteArray& input)
{
    QString answer;
    for (const char c : input.left(300)) {
        const auto byte = static_cast<unsigned char>(c);
        answer.append(byte >= 0xF0 ? QChar(static_cast<char16_t>(0x4E00 + byte)) : QChar(byte));
    }
    return answer;
}

// The finished game beats the stored record by a point (a game scores at
// least 0, which beats any negative record) and the prompt is answered or
// cancelled; the reset writes the five keys into the file.
TRecord BeatRecord(TMemoryForm& form, TQuarrow& game, const std::optional<QString>& answer, const QByteArray& input)
{
    const TRecord before = RecordOf(game);
    const auto mix = static_cast<std::uint32_t>(qHash(input));
    const TRecord result{answer.value_or(QString()), std::max(before.Score + 1, 0),
                         static_cast<std::int32_t>(mix / 10 % 13), static_cast<std::int32_t>(1 + mix / 130 % 30),
                         static_cast<std::int32_t>(1 + mix % 10)};
    const int promptsBefore = form.Prompts;
    const std::optional<QString> failure = FinishWith(form, game, result, answer ? TPrompt::Confirm : TPrompt::Cancel);
    Check(!failure, "the record could not be written back", failure.value_or(QString()));
    Check(form.Prompts == promptsBefore + 1, "a record without the name prompt");
    CheckFreshGame(game);
    if (!answer)
        return before;
    return AsStored(result);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // tmpfs where there is one: every input is written and rewritten.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quarrow-fuzz-XXXXXX"));
    Check(g_dir->isValid(), "no temporary folder", base);
    const QString path = g_dir->filePath(ProfileName);
    g_form = std::make_unique<TMemoryForm>(path);
    g_readForm = std::make_unique<TMemoryForm>(path);
    std::atexit([] {
        g_form.reset();
        g_readForm.reset();
        g_dir.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = g_dir->filePath(ProfileName);
    Check(WriteBytes(path, input), "cannot write the input", path);

    TMemoryForm& form = *g_form;
    TQuarrow game(form);
    CheckedStartUp(form, game);
    const TRecord loaded = RecordOf(game);

    CheckName(loaded.Name, input);
    const QByteArray lowered = input.toLower();
    CheckNumber(loaded.Score, RecordWithoutFile.Score, lowered, "Score");
    CheckNumber(loaded.Rubbish, RecordWithoutFile.Rubbish, lowered, "Rubbish Level");
    CheckNumber(loaded.Speed, RecordWithoutFile.Speed, lowered, "Falling Speed");
    CheckNumber(loaded.Level, RecordWithoutFile.Level, lowered, "Reached Level");

    // Reading the file must not change it.
    Check(ReadBytes(path) == input, "the start-up reset changed the file");

    // A cancelled prompt writes the record as it was read, and a confirmed one
    // the new record; a fresh start-up reads back exactly that.
    if (loaded.Score == std::numeric_limits<std::int32_t>::max())
        return 0;
    const TRecord kept = BeatRecord(form, game, std::nullopt, input);
    const TRecord reread = Reread();
    Check(reread == kept, "a cancelled record read back differently",
          Describe(kept) + QStringLiteral(" became ") + Describe(reread));

    if (kept.Score == std::numeric_limits<std::int32_t>::max())
        return 0;
    const TRecord confirmed = BeatRecord(form, game, AnswerFrom(input), input);
    const TRecord rereadConfirmed = Reread();
    Check(rereadConfirmed == confirmed, "a confirmed record read back differently",
          Describe(confirmed) + QStringLiteral(" became ") + Describe(rereadConfirmed));
    return 0;
}
