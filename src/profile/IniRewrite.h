#pragma once
// A profile file written anew with some keys set. The old file is streamed
// through twice, once to find where each key goes and once to copy it, so a
// file of any size costs the same small memory; every byte the writes do not
// touch is kept as it stands.

#include <QtGlobal>

#include <string>
#include <vector>

class QIODevice;

// One key to set. The value is one line: no line break, no NUL.
struct TIniWrite {
    std::string Section;
    std::string Key;
    std::string Value;
};

// Copies the first size bytes of source (nullptr: there is no old file) to
// out with the writes applied, at most one write per section and key:
//   - the first occurrence of a written key in its section, also where the
//     section appears more than once, takes the new value in its place;
//     later occurrences are dropped, so the key is there once;
//   - a key its section lacks goes after the last key of the section's first
//     appearance (after its header when it has no key);
//   - a section the file lacks goes, with its keys, after the last line that
//     is neither blank nor a comment, so closing comments stay at the end; in
//     a file of comments alone, after the block of comment lines that opens
//     the file;
//   - byte-order marks at the start are dropped, and new lines end with the
//     line break the file uses first ("\n" in a new file).
// False if source could not be read to its end or out refused a write.
bool RewriteIni(QIODevice* source, qint64 size, const std::vector<TIniWrite>& writes, QIODevice& out);
