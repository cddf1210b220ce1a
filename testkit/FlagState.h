#pragma once
// The combinations the game's flags can be in between two handlers, as the
// tests and the soak driver check them:
//   Running   no flag set
//   Paused    Paused alone
//   GameOver  GameOverShown, GameOver and InputLocked, not Paused
//   Prompt    inside the name prompt: InputLocked and GameOver; GameOverShown
//             when a game over led there, and then never Paused
//   Invalid   anything else
// RedrawPending never outlives the landing that set it.

#include "game/Variable.h"

enum class TFlagState { Running, Paused, GameOver, Prompt, Invalid };

// Which combination the flags are in; inPrompt tells whether the name prompt
// is open, which the flags alone cannot.
TFlagState FlagState(const TQuarrow& game, bool inPrompt);
