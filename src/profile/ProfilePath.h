#pragma once
// Which file keeps the player's record: $XDG_CONFIG_HOME/quarrow/quarrow.ini
// when that variable holds an absolute path (a relative one is ignored, as
// the XDG base directory rules ask), else ~/.config/quarrow/quarrow.ini.

#include <QString>

// The home is $HOME, or where that is unset or empty, the effective user's
// entry in the password database. Without either, says so on standard error
// and answers "~/.config/quarrow/quarrow.ini" as it stands: a name TIniFile
// never opens, so the game plays with the default record and a new record's
// write fails with the usual error naming that path.
//
// A folder whose name is not UTF-8 cannot pass through Qt's text unchanged:
// the answer is then "$XDG_CONFIG_HOME/quarrow/quarrow.ini" or
// "~/.config/quarrow/quarrow.ini" as it stands, said on standard error as
// above, and the record is kept nowhere.
QString DefaultProfilePath();
