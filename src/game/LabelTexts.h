#pragma once
// The texts that the window shows in its labels.

#include <QString>

inline const QString InfoText = QStringLiteral(
    " To restart press the RETURN key; to exit press the ESC key; to change speed (acceleration) value"
    " or initial rubbish value click on white edit box with a value first to select it.");
inline const QString PauseText =
    QStringLiteral("To pause the game click on any part of this window or forget about the game.");
inline const QString CopyText =
    QStringLiteral("Thank you for using this program. Quarrow version 1.0, by the Quarrow developers.");
