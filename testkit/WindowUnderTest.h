#pragma once
// The real window on the offscreen platform, as a widget test drives it: one
// window with its own profile file, shown and given the focus as a window
// manager would, with keys and clicks delivered the way the window system
// delivers them.

#include "app/MainForm.h"
#include "testkit/SteppedRepeatClock.h"

#include <QPoint>
#include <QStyle>
#include <QTemporaryDir>

#include <memory>

class QSpinBox;

class TWindow {
public:
    // profile empty: a profile file in a folder of the window's own.
    explicit TWindow(const QString& profile = {});

    TMainForm& operator*() { return *form; }
    TMainForm* operator->() { return form.get(); }
    TQuarrow& game() { return form->Game(); }

    // The clocks would move the element, or pause an idle game, between a
    // reading and its check; tests that are not about them stop them.
    void StopClocks();
    bool Show();
    // What a window manager does when a dialog of the program has closed: the
    // focus goes back to the window. Offscreen nobody does it by itself.
    bool Refocus();
    // A key as the window system delivers it: to the widget with the focus.
    void Key(Qt::Key key);
    // The game's own repeat switched on, as on Wayland, on a clock that the
    // test moves.
    TSteppedRepeatClock& OwnRepeat();
    // A repeat made by the toolkit, as Qt on Wayland makes them at the
    // compositor's figures: a marked release and press.
    void ToolkitRepeat(Qt::Key key);
    // A click as the window system delivers it: to whatever is under it.
    void Click(QPoint pos);

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};

QSpinBox* Spin(TMainForm& form, TControl c);

// Centre of an arrow of a spin box, in its own coordinates.
QPoint Arrow(QSpinBox* spin, QStyle::SubControl arrow);

// A wheel turn as the window hands it to the widget under the mouse, which
// passes it on to its parents if it takes no notice of it.
void Wheel(QWidget* target, Qt::KeyboardModifiers modifiers, int angle);
