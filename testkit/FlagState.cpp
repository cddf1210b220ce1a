/*
 * Sorts the game's flags into one named combination, the prompt apart from the rest, and lets
 * whatever matches none fall through to Invalid.
 */
#include "testkit/FlagState.h"

TFlagState FlagState(const TQuarrow& game, bool inPrompt)
{
    const bool paused = game.GameVars.Paused == 1;
    if (game.GameVars.Paused > 1 || game.RedrawPending)
        return TFlagState::Invalid;
    if (inPrompt) {
        // Paused is allowed in the prompt as long as GameOverShown is not set.
        if (!game.InputLocked || !game.GameOver || (game.GameOverShown && paused))
            return TFlagState::Invalid;
        return TFlagState::Prompt;
    }
    if (!game.InputLocked && !game.GameOver && !game.GameOverShown)
        return paused ? TFlagState::Paused : TFlagState::Running;
    if (game.InputLocked && game.GameOver && game.GameOverShown && !paused)
        return TFlagState::GameOver;
    return TFlagState::Invalid;
}
