#pragma once
// The window's controls, made and styled: the labels and the restart button,
// which show only what is painted of them into the window's canvas, the two
// spin boxes and the exit button; with the fonts they show and the way a
// word-wrapped label takes the extent of its text.

#include "port/FormPort.h"

#include <QFont>
#include <QRegion>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

class QPainter;
class QWidget;

// A control that shows only what is painted of it into the canvas, when the
// window asks.
class TGraphicControl {
public:
    // Paints the part of the control within area (window coordinates).
    virtual void PaintInto(QPainter& painter, const QRegion& area) = 0;

protected:
    ~TGraphicControl() = default;
};

struct TControls {
    std::array<QWidget*, ControlCount> widgets{};
    // Each graphic control again; null for the others.
    std::array<TGraphicControl*, ControlCount> graphic{};

    QWidget* Widget(TControl c) const { return widgets[static_cast<std::size_t>(c)]; }
    TGraphicControl* Graphic(TControl c) const { return graphic[static_cast<std::size_t>(c)]; }
};

// What the two buttons do.
struct TControlActions {
    std::function<void()> restart;
    std::function<void()> exit;
};

// The window's own font, in which the game paints; bold Times New Roman.
QFont WindowFont();

// Made as children of window, stacked in the order of TControl, bottom first.
// interfaceFont: the desktop's, which the exit button shows.
TControls CreateControls(QWidget& window, const QFont& interfaceFont, const TControlActions& actions);

// The modal text prompt: the caption, the prompt above a field that holds
// text at first; true on OK, and only then is text changed. Texts are shown
// as they are, never as markup, and the field takes at most PromptMaxLength
// characters. A request to close parent while it is open is an OK.
bool AskForText(QWidget& parent, const QString& caption, const QString& prompt, QString& text);

// An error as the desktop's default error box shows it: the message as it
// is, with a full stop unless it ends in one.
void ShowErrorBox(QWidget& parent, const QString& message);

// The playfield is painted into the window, where assistive technology would
// not know it is there: an empty child over it gives it a place and a name.
void NamePlayfield(QWidget& window, const QRect& field);

bool IsWordWrapped(TControl c);

// The extent of a text broken into lines no wider than width: the height of
// those lines, and the least width at which they come out the same.
QSize WrappedTextExtent(const QFont& font, int width, const QString& text);
