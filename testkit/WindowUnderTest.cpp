/*
 * Drives the main form inside the test process. Keys and clicks enter at the form's native window,
 * so Qt itself picks the widget that receives them; only Wheel() addresses a widget directly.
 * Show() has to come before them, because windowHandle() is null until the native window exists.
 */
#include "testkit/WindowUnderTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

TWindow::TWindow(const QString& profile)
{
    // Relies on dir being declared before form: the folder exists when the path is made and
    // outlives the form.
    form = std::make_unique<TMainForm>(profile.isEmpty() ? dir.filePath(QStringLiteral("quarrow.ini")) : profile);
}

void TWindow::StopClocks()
{
    form->MainTimer()->stop();
    form->NokeystrokesTimer()->stop();
}

bool TWindow::Show()
{
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
}

bool TWindow::Refocus()
{
    if (QGuiApplication::focusWindow() == form->windowHandle())
        return true;
    form->activateWindow();
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); });
}

void TWindow::Key(Qt::Key key)
{
    QTest::keyClick(form->windowHandle(), key);
}

TSteppedRepeatClock& TWindow::OwnRepeat()
{
    auto clock = std::make_unique<TSteppedRepeatClock>();
    // Taken before the move empties the pointer. It stays valid only while the form's repeat keeps
    // this clock.
    TSteppedRepeatClock& time = *clock;
    form->HeldKeyRepeat().SetClock(std::move(clock));
    form->HeldKeyRepeat().SetActive(true);
    return time;
}

void TWindow::ToolkitRepeat(Qt::Key key)
{
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        QKeyEvent repeat(type, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(form->windowHandle(), &repeat);
    }
}

void TWindow::Click(QPoint pos)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, pos);
}

QSpinBox* Spin(TMainForm& form, TControl c)
{
    // The cast is unchecked, so c must name a control that is a spin box.
    return static_cast<QSpinBox*>(form.Widget(c));
}

QPoint Arrow(QSpinBox* spin, QStyle::SubControl arrow)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_All;
    // initFrom() fills in only what all widgets share; the spin box's own fields are set by hand.
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, arrow, spin).center();
}

void Wheel(QWidget* target, Qt::KeyboardModifiers modifiers, int angle)
{
    const QPointF at = QRectF(target->rect()).center();
    // The angle is in eighths of a degree: 120 is one notch of a common wheel, 15 degrees.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // As QTest sends its keys: sendEvent() would make it a synthetic one.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}
