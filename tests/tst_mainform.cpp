// The real window on the offscreen platform: its controls and layout, keys
// seen before the focused control, clicks that pause, the spin boxes' step,
// the names a screen reader finds, the game clock, what the window shows,
// closing, activation by the focus passing to and from the program's own
// dialogs, a high-score file that cannot be written, and the window's
// colours on light and dark palettes.

#include "app/MainForm.h"
#include "app/ScreenCentre.h"
#include "app/VirtualKeys.h"
#include "app/WindowColours.h"
#include "game/Variable.h"
#include "testkit/BoardPicture.h"
#include "testkit/CellGeometry.h"
#include "testkit/ControlLayout.h"
#include "testkit/DesktopPalette.h"
#include "testkit/DialogAnswerer.h"
#include "testkit/ElementText.h"
#include "testkit/FileBytes.h"
#include "testkit/LabelText.h"
#include "testkit/Pixels.h"
#include "testkit/PlacedElements.h"
#include "testkit/SteppedRepeatClock.h"
#include "testkit/TextPixels.h"
#include "testkit/WindowUnderTest.h"
#include "testkit/WindowWatchers.h"
#include "testkit/WriteFaults.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(TControl)

namespace {

// What came before a wheel turn over a spin box.
enum class TBeforeWheel { Start, FieldPress, GameOver };

// A square block over two cells below the spawning cells: Down lands it on
// them and the game is over.
void SetUpLandingThatEndsGame(TQuarrow& game)
{
    game.Board(5, 4) = clRed;
    game.Board(5, 5) = clRed;
    game.Current.Squares = {TSquare{clYellow, 0, 3, 4, 0}, TSquare{clYellow, 0, 3, 5, 0}, TSquare{clYellow, 0, 4, 4, 0},
                            TSquare{clYellow, 0, 4, 5, 0}};
}

} // namespace

Q_DECLARE_METATYPE(TBeforeWheel)

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void windowAndControls();
    void layout_data();
    void layout();
    void typingIntoSpinBoxIsRefused();
    void restartButtonNeverTakesFocus();
    void keysReachGameBeforeFocusedSpinBox_data();
    void virtualKeys_data();
    void virtualKeys();
    void keysReachGameBeforeFocusedSpinBox();
    void spinFieldPressLetsArrowsStep();
    void noKeyStepsSpinBox_data();
    void noKeyStepsSpinBox();
    void arrowPressStaysWithSpinBox_data();
    void arrowPressStaysWithSpinBox();
    void wheelNeverStepsSpinBox_data();
    void wheelNeverStepsSpinBox();
    void fieldMenuChangesNothing();
    void wrappedLabelTakesExtentOfItsLines_data();
    void wrappedLabelTakesExtentOfItsLines();
    void upperLabelStaysOnTopOfPartialRepaint_data();
    void upperLabelStaysOnTopOfPartialRepaint();
    void exitButtonHasInterfaceFont();
    void accessibleNames();
    void frameCentredOnScreen_data();
    void frameCentredOnScreen();
    void clickPausesAndKeyResumes_data();
    void clickPausesAndKeyResumes();
    void clickDuringGameOverDoesNothing();
    void sameIntervalKeepsClockRunning();
    void canvasIsShown();
    void pauseScreenCoversLabelsAndRestartButton();
    void pauseScreenStaysWholeOverRestartButton();
    void escapeClosesWindow();
    void ownRepeatReachesGameAndFocusedSpinBox();
    void ownRepeatEndsWithFocusAndClose();
    void maximiseKeepsSize();
    void unchangedPixelsAreNotShownAgain();
    void pausedTickShowsTheTextAlone();
    void controlsDrawnOncePerRepaint();

    void firstActivationPaints();
    void dialogTakingFocusPauses();
    void recordThroughRestartStartsPaused_data();
    void recordThroughRestartStartsPaused();
    void restartThroughRecordShowsNoElementUntilTick();
    void unwritableProfileIsReported_data();
    void unwritableProfileIsReported();
    void errorBoxEndsInFullStop_data();
    void errorBoxEndsInFullStop();

    void contrastRatio_data();
    void contrastRatio();
    void textsBlackOnReadableFace_data();
    void textsBlackOnReadableFace();

    void storedNameIsShownAsPlainText_data();
    void storedNameIsShownAsPlainText();
    void promptTakesNameAsPlainText();
    void promptNeverKeepsHalfACharacter();
    void profilePathIsReportedAsPlainText();

private:
    QTemporaryDir m_config;
};

void TestMainForm::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Nothing here may reach the user's own files.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Windows are closed by tests; the test program itself goes on.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainForm::windowAndControls()
{
    TWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("Quarrow"));
    QCOMPARE(w->size(), QSize(440, 420));
    QCOMPARE(w->minimumSize(), QSize(440, 420));
    QCOMPARE(w->maximumSize(), QSize(440, 420));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));

    const struct {
        TControl control;
        int min, max, value;
    } spins[] = {{TControl::RubbishSpinEdit, 0, 12, 0}, {TControl::FallSpeedEdit, 1, 30, 10}};
    for (const auto& s : spins) {
        QSpinBox* spin = Spin(*w, s.control);
        QCOMPARE(spin->minimum(), s.min);
        QCOMPARE(spin->maximum(), s.max);
        QCOMPARE(spin->value(), s.value);
        QCOMPARE(spin->singleStep(), 1);
        QCOMPARE(spin->toolTip(), QStringLiteral("Click field to edit!"));
    }
    QCOMPARE(w->Widget(TControl::RestartButton)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(static_cast<QToolButton*>(w->Widget(TControl::RestartButton))->text(), QStringLiteral("Restart"));

    QCOMPARE(w->MainTimer()->timerType(), Qt::PreciseTimer);
    QVERIFY(w->MainTimer()->isActive());
    QCOMPARE(w->MainTimer()->interval(), 1000);
    QVERIFY(w->NokeystrokesTimer()->isActive());
    QCOMPARE(w->NokeystrokesTimer()->interval(), 1000);
}

void TestMainForm::layout_data()
{
    QTest::addColumn<TControl>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("wrapped");
    for (const TControlPlace& place : ControlLayout)
        QTest::newRow(place.name) << place.control << place.geometry << place.wrapped;
}

void TestMainForm::layout()
{
    QFETCH(TControl, control);
    QFETCH(QRect, geometry);
    QFETCH(bool, wrapped);

    TWindow w;
    QVERIFY(w.Show());
    const QRect g = w->Widget(control)->geometry();
    if (wrapped) {
        // The word-wrapped labels take the extent of their text once
        // captioned, whatever height the game gave them.
        const auto* label = static_cast<QLabel*>(w->Widget(control));
        QVERIFY(!label->text().endsWith(QStringLiteral("Label")));
        QCOMPARE(g.topLeft(), geometry.topLeft());
        // Its text broken into lines at the width of the layout, and the
        // label as wide and as tall as those lines, which come out the same
        // at its own width.
        QVERIFY2(AsWideAsItsLines(*label, geometry.width()), qPrintable(QString::number(g.width())));
        QCOMPARE(g.height(), label->heightForWidth(geometry.width()));
        QCOMPARE(g.height(), label->heightForWidth(g.width()));
    } else {
        QCOMPARE(g, geometry);
    }
}

void TestMainForm::typingIntoSpinBoxIsRefused()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit}) {
        QSpinBox* spin = Spin(*w, c);
        spin->setFocus();
        QCOMPARE(QApplication::focusWidget(), spin);
        const int value = spin->value();
        // Each of these would leave a valid value in an editable field.
        QTest::keyClick(w->windowHandle(), Qt::Key_End);
        QTest::keyClick(w->windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(w->windowHandle(), Qt::Key_5);
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), QString::number(value));
    }
}

void TestMainForm::restartButtonNeverTakesFocus()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* spin = Spin(*w, TControl::FallSpeedEdit);
    spin->setFocus();
    w.game().GameVars.Score = 1; // equals the record: no prompt

    w.Click(w->Widget(TControl::RestartButton)->geometry().center());

    QCOMPARE(w.game().GameVars.Score, 0); // the click restarted
    QCOMPARE(QApplication::focusWidget(), spin);
}

void TestMainForm::keysReachGameBeforeFocusedSpinBox_data()
{
    QTest::addColumn<TControl>("focused");
    QTest::newRow("RubbishSpinEdit") << TControl::RubbishSpinEdit;
    QTest::newRow("FallSpeedEdit") << TControl::FallSpeedEdit;
}

void TestMainForm::virtualKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(VK_ESCAPE);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(VK_RETURN);
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << int(VK_RETURN);
    QTest::newRow("Left") << int(Qt::Key_Left) << int(VK_LEFT);
    QTest::newRow("Up") << int(Qt::Key_Up) << int(VK_UP);
    QTest::newRow("Right") << int(Qt::Key_Right) << int(VK_RIGHT);
    QTest::newRow("Down") << int(Qt::Key_Down) << int(VK_DOWN);
    QTest::newRow("a key without a code") << int(Qt::Key_F5) << 0;
}

// The keys the game acts on reach it under its codes.
void TestMainForm::virtualKeys()
{
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(int(VirtualKey(qtKey)), code);
}

void TestMainForm::keysReachGameBeforeFocusedSpinBox()
{
    QFETCH(TControl, focused);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* spin = Spin(*w, focused);
    spin->setFocus();
    QCOMPARE(QApplication::focusWidget(), spin);
    // Until a key comes, the box would step by 1.
    QCOMPARE(spin->singleStep(), 1);
    const int value = spin->value();
    w.game().Current = MiddleTee();

    QTest::keyClick(w->windowHandle(), Qt::Key_Up);
    QCOMPARE(w.game().Current, MiddleTeeTurned());
    QCOMPARE(spin->value(), value);
    QCOMPARE(Spin(*w, TControl::RubbishSpinEdit)->singleStep(), 0);
    QCOMPARE(Spin(*w, TControl::FallSpeedEdit)->singleStep(), 0);

    QTest::keyClick(w->windowHandle(), Qt::Key_Down);
    QCOMPARE(w.game().Current, Shifted(MiddleTeeTurned(), 1, 0));
    QCOMPARE(spin->value(), value);
}

void TestMainForm::spinFieldPressLetsArrowsStep()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* rubbish = Spin(*w, TControl::RubbishSpinEdit);
    QSpinBox* speed = Spin(*w, TControl::FallSpeedEdit);
    rubbish->setFocus();
    w.Key(Qt::Key_A);
    QCOMPARE(rubbish->singleStep(), 0);

    // The arrow buttons are no press into the field: they step by nothing.
    QTest::mouseClick(rubbish, Qt::LeftButton, {}, Arrow(rubbish, QStyle::SC_SpinBoxUp));
    QCOMPARE(rubbish->singleStep(), 0);
    QCOMPARE(speed->singleStep(), 0);
    QCOMPARE(rubbish->value(), 0);

    // A press into the field lets both boxes step by 1, and nothing else.
    w.game().IdleTicks = 6;
    auto* field = rubbish->findChild<QLineEdit*>();
    QVERIFY(field != nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(rubbish->singleStep(), 1);
    QCOMPARE(speed->singleStep(), 1);
    QCOMPARE(w.game().IdleTicks, 6);
    QCOMPARE(w.game().GameVars.Paused, 0);

    QTest::mouseClick(rubbish, Qt::LeftButton, {}, Arrow(rubbish, QStyle::SC_SpinBoxUp));
    QCOMPARE(rubbish->value(), 1);
    QTest::mouseClick(speed, Qt::LeftButton, {}, Arrow(speed, QStyle::SC_SpinBoxUp));
    QCOMPARE(speed->value(), 11);

    // The next key is the game's again, the box does not move.
    w.game().Current = MiddleTee();
    w.Key(Qt::Key_Up);
    QCOMPARE(w.game().Current, MiddleTeeTurned());
    QCOMPARE(rubbish->value(), 1);
    QCOMPARE(speed->value(), 11);
    QCOMPARE(rubbish->singleStep(), 0);
}

// Keys that reach the focused box while both step by 1: one that resumes a
// pause after a press into the field, and a Down whose landing ends the game
// (the game-over screen lets the boxes step by 1). Page Up and Page Down
// would step a spin box by 10.
void TestMainForm::noKeyStepsSpinBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("endsGame");
    QTest::newRow("Up resumes") << int(Qt::Key_Up) << false;
    QTest::newRow("Down resumes") << int(Qt::Key_Down) << false;
    QTest::newRow("Page Up resumes") << int(Qt::Key_PageUp) << false;
    QTest::newRow("Page Down resumes") << int(Qt::Key_PageDown) << false;
    QTest::newRow("Down ends the game") << int(Qt::Key_Down) << true;
}

void TestMainForm::noKeyStepsSpinBox()
{
    QFETCH(int, key);
    QFETCH(bool, endsGame);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* rubbish = Spin(*w, TControl::RubbishSpinEdit);
    rubbish->setValue(3);
    QTest::mouseClick(rubbish->findChild<QLineEdit*>(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), rubbish);
    if (endsGame) {
        SetUpLandingThatEndsGame(w.game());
    } else {
        w.Click(QPoint(220, 300));
        QCOMPARE(w.game().GameVars.Paused, 1);
    }

    w.Key(static_cast<Qt::Key>(key));

    QCOMPARE(w.game().GameVars.Paused, 0);
    QCOMPARE(bool(w.game().GameOverShown), endsGame);
    QCOMPARE(rubbish->singleStep(), 1);
    QCOMPARE(rubbish->value(), 3);
    QCOMPARE(Spin(*w, TControl::FallSpeedEdit)->value(), 10);
}

void TestMainForm::arrowPressStaysWithSpinBox_data()
{
    QTest::addColumn<TControl>("control");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("up");
    // An arrow at its end steps nothing, and Qt would pass the press on to
    // the window.
    QTest::newRow("down at 0") << TControl::RubbishSpinEdit << 0 << false;
    QTest::newRow("up at 30") << TControl::FallSpeedEdit << 30 << true;
}

void TestMainForm::arrowPressStaysWithSpinBox()
{
    QFETCH(TControl, control);
    QFETCH(int, value);
    QFETCH(bool, up);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* spin = Spin(*w, control);
    spin->setValue(value);
    w.game().IdleTicks = 3;

    const QPoint arrow = Arrow(spin, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown);
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, spin->mapTo(w.form.get(), arrow));

    // Neither a click on the window nor input: no pause, the idle count on.
    QCOMPARE(w.game().GameVars.Paused, 0);
    QCOMPARE(w.game().IdleTicks, 3);
    QCOMPARE(spin->value(), value);
    QVERIFY(spin->isVisible());
}

void TestMainForm::wheelNeverStepsSpinBox_data()
{
    QTest::addColumn<TBeforeWheel>("before");
    QTest::addColumn<bool>("overField");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Each time both boxes would step by 1, by 10 with Ctrl.
    QTest::newRow("at start, over the box") << TBeforeWheel::Start << false << Qt::KeyboardModifiers();
    QTest::newRow("at start, over the field") << TBeforeWheel::Start << true << Qt::KeyboardModifiers();
    QTest::newRow("after a press into the field") << TBeforeWheel::FieldPress << true << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl, after a press into the field")
        << TBeforeWheel::FieldPress << true << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("game-over screen") << TBeforeWheel::GameOver << true << Qt::KeyboardModifiers();
}

void TestMainForm::wheelNeverStepsSpinBox()
{
    QFETCH(TBeforeWheel, before);
    QFETCH(bool, overField);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QSpinBox* rubbish = Spin(*w, TControl::RubbishSpinEdit);
    switch (before) {
    case TBeforeWheel::Start: break;
    case TBeforeWheel::FieldPress:
        w.Key(Qt::Key_A);
        QTest::mouseClick(rubbish->findChild<QLineEdit*>(), Qt::LeftButton);
        break;
    case TBeforeWheel::GameOver:
        SetUpLandingThatEndsGame(w.game());
        w.Key(Qt::Key_Down);
        QVERIFY(w.game().GameOverShown);
        break;
    }

    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit}) {
        QSpinBox* spin = Spin(*w, c);
        QCOMPARE(spin->singleStep(), 1);
        QWidget* target = overField ? static_cast<QWidget*>(spin->findChild<QLineEdit*>()) : spin;
        const int value = spin->value();
        // Each way on its own: one step up and one down would cancel out.
        for (int angle : {120, -120}) {
            Wheel(target, modifiers, angle);
            QCOMPARE(spin->value(), value);
        }
    }
}

void TestMainForm::fieldMenuChangesNothing()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.Key(Qt::Key_A); // from now on the boxes step by nothing

    // Whatever the menu offers is tried while it is open.
    QStringList offered;
    QTimer inspector;
    inspector.setInterval(20);
    QObject::connect(&inspector, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        inspector.stop();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            offered << action->text();
            if (action->isEnabled())
                action->trigger();
        }
        menu->close();
    });
    inspector.start();
    auto* field = Spin(*w, TControl::RubbishSpinEdit)->findChild<QLineEdit*>();
    QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, field->mapTo(w.form.get(), field->rect().center()));
    QTRY_VERIFY(!inspector.isActive());

    QVERIFY2(!offered.isEmpty(), "no menu");
    for (const QString& text : offered)
        QVERIFY2(!text.contains(QStringLiteral("Step")), qPrintable(offered.join(QStringLiteral(", "))));
    // A right click is a mouse-down in the field too: both boxes would step
    // by 1, but nothing stepped them.
    const struct {
        TControl control;
        int value;
    } boxes[] = {{TControl::RubbishSpinEdit, 0}, {TControl::FallSpeedEdit, 10}};
    for (const auto& box : boxes) {
        QCOMPARE(Spin(*w, box.control)->singleStep(), 1);
        QCOMPARE(Spin(*w, box.control)->value(), box.value);
    }
}

void TestMainForm::wrappedLabelTakesExtentOfItsLines_data()
{
    QTest::addColumn<TControl>("control");
    QTest::newRow("ScoreLabel") << TControl::ScoreLabel;
    QTest::newRow("InfoLabel") << TControl::InfoLabel;
    QTest::newRow("PauseLabel") << TControl::PauseLabel;
    QTest::newRow("CopyLabel") << TControl::CopyLabel;
}

void TestMainForm::wrappedLabelTakesExtentOfItsLines()
{
    QFETCH(TControl, control);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    auto* label = static_cast<QLabel*>(w->Widget(control));
    const QPoint topLeft = label->pos();

    // Two words: one line, and the label as wide as it.
    w->SetCaption(control, QStringLiteral("Two words"));
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->height(), label->heightForWidth(200));
    QVERIFY2(label->height() < 2 * QFontMetrics(label->font()).lineSpacing(), "more than one line");
    QVERIFY2(AsWideAsItsLines(*label, 200), qPrintable(QString::number(label->width())));

    // A longer text breaks at the width the two words left, into lines of
    // their own lengths; short enough to stay clear of the labels below.
    const int narrowed = label->width();
    const QString text = QStringLiteral("Two words and a few more");
    w->SetCaption(control, text);
    QCOMPARE(label->pos(), topLeft);
    QVERIFY(label->width() <= narrowed);
    QCOMPARE(label->height(), label->heightForWidth(narrowed));
    QCOMPARE(label->height(), label->heightForWidth(label->width()));
    QVERIFY2(label->height() > 2 * QFontMetrics(label->font()).lineSpacing(), "fewer than three lines");
    QVERIFY2(AsWideAsItsLines(*label, narrowed), qPrintable(QString::number(label->width())));

    // Each line centred within that width: what a painter draws there.
    QImage expected(label->size(), QImage::Format_RGB32);
    expected.fill(w->Canvas().ToQColor(clBtnFace));
    {
        QPainter painter(&expected);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(expected.rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    const QImage shown = w->grab().toImage().copy(label->geometry()).convertToFormat(QImage::Format_RGB32);
    QVERIFY(shown == expected);
}

void TestMainForm::upperLabelStaysOnTopOfPartialRepaint_data()
{
    QTest::addColumn<bool>("gameOver");
    QTest::newRow("game-over repaint") << true;
    QTest::newRow("caption change") << false;
}

void TestMainForm::upperLabelStaysOnTopOfPartialRepaint()
{
    QFETCH(bool, gameOver);

    TWindow w;
    w.StopClocks();
    // A long name makes the score sentence reach down into the help text,
    // which was brought to the front after it.
    w.game().GameVars.HighScoreName = QStringLiteral("Ida ").repeated(40).trimmed();
    QVERIFY(w.Show());
    const QRect score = w->Widget(TControl::ScoreLabel)->geometry();
    const QRect info = w->Widget(TControl::InfoLabel)->geometry();
    QVERIFY2(score.intersects(info), "the score label does not reach the help text");
    const QImage before = w->grab().toImage().copy(info);

    if (gameOver) {
        SetUpLandingThatEndsGame(w.game());
        w.Key(Qt::Key_Down);
        QVERIFY(w.game().GameOverShown);
    } else {
        w->SetCaption(TControl::ScoreLabel, w.game().ScoreSentence(5, 1));
    }

    QVERIFY(w->grab().toImage().copy(info) == before);
}

// What a screen reader finds: a name on every control it can act on, the
// words of their captions on the spin boxes, a place and a name for the
// playfield that is painted into the window, and the score sentence as the
// score label's text.
void TestMainForm::accessibleNames()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.form.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Quarrow"));

    QStringList actedOn;
    QAccessibleInterface* playfield = nullptr;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        const QString name = child->text(QAccessible::Name);
        const QAccessibleActionInterface* actions = child->actionInterface();
        if (child->state().focusable || (actions != nullptr && !actions->actionNames().isEmpty())) {
            QVERIFY2(!name.isEmpty(), child->object()->metaObject()->className());
            actedOn << name;
        }
        if (name == QStringLiteral("Playfield"))
            playfield = child;
    }
    actedOn.sort();
    QCOMPARE(actedOn, QStringList({QStringLiteral("Exit"), QStringLiteral("RUBBISH"), QStringLiteral("Restart"),
                                   QStringLiteral("SPEED")}));
    const struct {
        TControl box, caption;
    } spins[] = {{TControl::FallSpeedEdit, TControl::SpeedLabel}, {TControl::RubbishSpinEdit, TControl::RubbishLabel}};
    for (const auto& s : spins) {
        const QString name = QAccessible::queryAccessibleInterface(w->Widget(s.box))->text(QAccessible::Name);
        const QString caption = QAccessible::queryAccessibleInterface(w->Widget(s.caption))->text(QAccessible::Name);
        QCOMPARE(caption, QStringLiteral(" - ") + name);
    }

    // The playfield's cells on screen; a click there still pauses the game.
    QVERIFY(playfield != nullptr);
    QCOMPARE(playfield->rect(), QRect(w->mapToGlobal(QPoint(10, 10)), QSize(200, 400)));
    w.Click(QPoint(110, 200));
    QCOMPARE(w.game().GameVars.Paused, 1);

    const TQuarrowvars& v = w.game().GameVars;
    QCOMPARE(QAccessible::queryAccessibleInterface(w->Widget(TControl::ScoreLabel))->text(QAccessible::Name),
             w.game().ScoreSentence(v.Score, v.Level));
}

void TestMainForm::exitButtonHasInterfaceFont()
{
    // An interface font unlike the window's serif one.
    const QFont saved = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    const auto restore = qScopeGuard([&saved] { QApplication::setFont(saved); });
    const QString interfaceFamily = QFontInfo(QApplication::font()).family();

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QWidget* exit = w->Widget(TControl::ExitButton);
    QVERIFY(QFontInfo(w->font()).family() != interfaceFamily);
    // As built, and after the window's own font has changed.
    for (int points : {10, 12}) {
        w->SetWindowFont(points, clBlack);
        const QFont font = exit->font();
        QCOMPARE(QFontInfo(font).family(), interfaceFamily);
        QVERIFY(font.bold());
        QCOMPARE(font.pixelSize(), 13);
    }
}

void TestMainForm::frameCentredOnScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("openbox frame") << QRect(0, 0, 1024, 768) << QSize(442, 441) << QPoint(291, 163);
    QTest::newRow("odd room left over") << QRect(0, 0, 1024, 768) << QSize(441, 440) << QPoint(291, 164);
    QTest::newRow("second screen") << QRect(1024, 0, 1920, 1080) << QSize(442, 441) << QPoint(1763, 319);
    QTest::newRow("larger than the screen") << QRect(0, 0, 400, 300) << QSize(442, 441) << QPoint(0, 0);
}

void TestMainForm::frameCentredOnScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(CentredFrameTopLeft(screen, frame), topLeft);
}

void TestMainForm::clickPausesAndKeyResumes_data()
{
    QTest::addColumn<bool>("onLabel");
    QTest::newRow("score label") << true;
    QTest::newRow("window") << false;
}

void TestMainForm::clickPausesAndKeyResumes()
{
    QFETCH(bool, onLabel);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    // Over the score label, or the bare window between playfield and column.
    const QPoint at = onLabel ? w->Widget(TControl::ScoreLabel)->geometry().center() : QPoint(220, 300);
    const TElement element = w.game().Current;

    w.Click(at);
    QCOMPARE(w.game().GameVars.Paused, 1);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(w->Widget(c)->isHidden());
    QVERIFY(w->Widget(TControl::RestartButton)->isVisible());

    w.Key(Qt::Key_Left);
    QCOMPARE(w.game().GameVars.Paused, 0);
    QCOMPARE(w.game().Current, element); // the key only resumed
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(w->Widget(c)->isVisible());
}

void TestMainForm::clickDuringGameOverDoesNothing()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    TQuarrow& game = w.game();
    SetUpLandingThatEndsGame(game);
    w.Key(Qt::Key_Down);
    QVERIFY(game.GameOverShown && game.GameOver && game.InputLocked);

    w.Click(QPoint(220, 300));
    w.Click(w->Widget(TControl::ScoreLabel)->geometry().center());

    QCOMPARE(game.GameVars.Paused, 0);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(w->Widget(c)->isVisible());
    QVERIFY(game.GameOver);
}

void TestMainForm::sameIntervalKeepsClockRunning()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    QTimer* clock = w->MainTimer();
    clock->start();
    // A quarter of the period gone: a restart would show as time given back.
    QVERIFY(QTest::qWaitFor([clock] { return clock->remainingTime() <= 750; }));
    const int before = clock->remainingTime();
    QVERIFY2(before <= 750, qPrintable(QString::number(before)));

    w->SetMainTimerInterval(1000);
    QVERIFY(clock->isActive());
    QVERIFY2(clock->remainingTime() <= before, qPrintable(QString::number(clock->remainingTime())));

    w->SetMainTimerInterval(990);
    QCOMPARE(clock->interval(), 990);
    QVERIFY(clock->isActive());
    QVERIFY2(clock->remainingTime() > 900, qPrintable(QString::number(clock->remainingTime())));
}

void TestMainForm::canvasIsShown()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    const QImage shown = w->grab().toImage();
    QCOMPARE(shown.size(), QSize(440, 420));

    // The frame's outline one pixel outside the cells, the empty cells white.
    for (int i : {9, 50, 110, 210}) {
        QCOMPARE(shown.pixelColor(i, 9), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(i, 410), QColor(Qt::black));
    }
    for (int i : {9, 100, 200, 410}) {
        QCOMPARE(shown.pixelColor(9, i), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(210, i), QColor(Qt::black));
    }
    QVERIFY(AllOneColour(shown, QRect(12, 12, 16, 16), Qt::white));
    // The falling element in its colour.
    for (const TSquare& s : w.game().Current.Squares) {
        QCOMPARE(shown.pixelColor(CellMiddle(s.Row, s.Col)), w->Canvas().ToQColor(s.Color));
    }
}

void TestMainForm::pauseScreenCoversLabelsAndRestartButton()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    const QRect button = w->Widget(TControl::RestartButton)->geometry();
    const QRect label = w->Widget(TControl::SpeedLabel)->geometry();
    const QColor face = w->Canvas().ToQColor(clBtnFace);
    const QImage running = w->grab().toImage();
    for (const QRect& r : {button, label}) {
        QVERIFY(!AllOneColour(running, r, Qt::white));
        QVERIFY(!AllOneColour(running, r, face));
    }

    w.Click(QPoint(220, 300));
    QCOMPARE(w.game().GameVars.Paused, 1);
    const QImage paused = w->grab().toImage();
    QVERIFY(AllOneColour(paused, button, Qt::white));
    QVERIFY(AllOneColour(paused, label, Qt::white));

    w.Key(Qt::Key_Space);
    QCOMPARE(w.game().GameVars.Paused, 0);
    // Drawn again, on the window's background: neither all white nor all
    // background.
    const QImage resumed = w->grab().toImage();
    for (const QRect& r : {button, label}) {
        QVERIFY(!AllOneColour(resumed, r, Qt::white));
        QVERIFY(!AllOneColour(resumed, r, face));
    }
}

void TestMainForm::pauseScreenStaysWholeOverRestartButton()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.Score = 1; // equals the record: the restart asks for no name
    const QRect button = w->Widget(TControl::RestartButton)->geometry();
    w.Click(QPoint(220, 300));
    QCOMPARE(w.game().GameVars.Paused, 1);

    // Over the covered button and pressed on it, the pause screen stays.
    QTest::mouseMove(w->windowHandle(), button.center());
    QCoreApplication::processEvents();
    QVERIFY(AllOneColour(w->grab().toImage(), button, Qt::white));
    QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, button.center());
    QCoreApplication::processEvents();
    QVERIFY(AllOneColour(w->grab().toImage(), button, Qt::white));
    QCOMPARE(w.game().GameVars.Paused, 1);

    // Released there, the click restarts, and the full repaint shows the button.
    QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, button.center());
    QCOMPARE(w.game().GameVars.Paused, 0);
    QCOMPARE(w.game().GameVars.Score, 0);
    QCoreApplication::processEvents();
    QVERIFY(!AllOneColour(w->grab().toImage(), button, Qt::white));
}

void TestMainForm::escapeClosesWindow()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    TCloseWatcher watcher;
    w->installEventFilter(&watcher);

    w.Key(Qt::Key_Escape);

    // One close, accepted. (The window's close handler is what runs the
    // close query; offscreen there is no desktop keyboard repeat to see it
    // restore.)
    QCOMPARE(watcher.Closes, 1);
    QVERIFY(!w->isVisible());
}

void TestMainForm::ownRepeatReachesGameAndFocusedSpinBox()
{
    TWindow w;
    w.StopClocks();
    TSteppedRepeatClock& time = w.OwnRepeat();
    QVERIFY(w.Show());
    QSpinBox* spin = Spin(*w, TControl::RubbishSpinEdit);
    spin->setFocus();
    TKeyPressWatcher seen;
    spin->installEventFilter(&seen);
    TElement high = MiddleTee();
    for (TSquare& s : high.Squares)
        s.Row -= 8;
    w.game().Current = high;

    // Down held for a second, while the toolkit repeats it too.
    QTest::keyPress(w->windowHandle(), Qt::Key_Down);
    for (int i = 0; i < 5; ++i) {
        w.ToolkitRepeat(Qt::Key_Down);
        time.Advance(100);
    }
    time.Advance(500);
    QTest::keyRelease(w->windowHandle(), Qt::Key_Down);
    time.Advance(1000);

    // The press and 9 repeats (250 ms, then every 88 ms), each once to the
    // game and once to the box, which steps by nothing.
    TElement down = high;
    for (TSquare& s : down.Squares)
        s.Row += 10;
    QCOMPARE(w.game().Current, down);
    QCOMPARE(seen.Presses, 10);
    QCOMPARE(seen.Repeats, 9);
    QCOMPARE(spin->value(), 0);
}

void TestMainForm::ownRepeatEndsWithFocusAndClose()
{
    TWindow w;
    w.StopClocks();
    TSteppedRepeatClock& time = w.OwnRepeat();
    if (!w.Show())
        QSKIP("the offscreen platform did not activate the window");

    // Another window of the program takes the keyboard: no release will come.
    QTest::keyPress(w->windowHandle(), Qt::Key_Left);
    time.Advance(300);
    QVERIFY(w->HeldKeyRepeat().Holding());
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitFor([&other] { return QGuiApplication::focusWindow() == other.windowHandle(); }));
    QVERIFY(!w->HeldKeyRepeat().Holding());
    QVERIFY(!time.Alarm());
    other.hide();
    QVERIFY(w.Refocus());

    // The window closes with a key held.
    QTest::keyPress(w->windowHandle(), Qt::Key_Right);
    QVERIFY(w->HeldKeyRepeat().Holding());
    w->close();
    QVERIFY(!w->HeldKeyRepeat().Holding());
    QVERIFY(!time.Alarm());
}

void TestMainForm::maximiseKeepsSize()
{
    // Qt's own decoration on Wayland offers a maximise button whatever the
    // window's flags; a request from it, or from a window manager, leaves
    // the window as it was.
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w->setWindowState(Qt::WindowMaximized);
    // The platform takes the state and the whole screen, then the window's
    // undoing of it: the last of it is the platform's window back at its size.
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMaximized) && w->windowHandle()->geometry().size() == QSize(440, 420));
    QCOMPARE(w->size(), QSize(440, 420));
    QVERIFY(!(w->windowState() & Qt::WindowMaximized));
}

// --- What reaches the display ---

// The game-over branch paints the caption a second time; that changes no
// pixel, and the window sends nothing for it.
void TestMainForm::unchangedPixelsAreNotShownAgain()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    TPaintWatcher paints(*w);
    QVERIFY(paints.Settle());

    w.game().DrawGameOverCaption();
    const std::optional<QList<QRegion>> first = paints.Taken();
    QVERIFY(first);
    QCOMPARE(first->size(), 1);
    QVERIFY(!first->first().isEmpty());

    w.game().DrawGameOverCaption();
    QCOMPARE(paints.Taken(), std::optional(QList<QRegion>()));
}

// Each tick while paused paints the whole pause screen into the canvas, but
// only its text can differ from what the window shows: the window sends that
// box, never the whole client area.
void TestMainForm::pausedTickShowsTheTextAlone()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.Click(QPoint(220, 300));
    QCOMPARE(w.game().GameVars.Paused, 1);
    TPaintWatcher paints(*w);
    QVERIFY(paints.Settle());

    const QRect text = w->Canvas().TextExtent(QStringLiteral("Paused.")).translated(130, 180);
    for (int tick = 0; tick < 5; ++tick) {
        w.game().MainTimerTimer();
        const std::optional<QList<QRegion>> taken = paints.Taken();
        QVERIFY(taken);
        for (const QRegion& painted : *taken)
            QVERIFY2(text.contains(painted.boundingRect()), qPrintable(QStringLiteral("tick %1 painted %2,%3 %4x%5")
                                                                           .arg(tick)
                                                                           .arg(painted.boundingRect().x())
                                                                           .arg(painted.boundingRect().y())
                                                                           .arg(painted.boundingRect().width())
                                                                           .arg(painted.boundingRect().height())));
    }
}

// A full repaint draws the labels and the restart button into the canvas on
// the window's next paint; that paint shows them, and no second one follows.
void TestMainForm::controlsDrawnOncePerRepaint()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    TPaintWatcher paints(*w);
    QVERIFY(paints.Settle());

    w.game().RedrawAll();
    const std::optional<QList<QRegion>> taken = paints.Taken();
    QVERIFY(taken);
    QCOMPARE(taken->size(), 1);
}

// --- Activation ---

void TestMainForm::firstActivationPaints()
{
    TWindow w;
    w.StopClocks();
    // Changed after creation: only the activation can show it.
    w.game().GameVars.Score = 7;
    w.game().Current = MiddleTee();
    for (const TSquare& s : MiddleTee().Squares)
        QCOMPARE(ShownColour(w->Canvas(), s.Row, s.Col), clWhite);

    if (!w.Show())
        QSKIP("the offscreen platform did not activate the window");

    auto* score = static_cast<QLabel*>(w->Widget(TControl::ScoreLabel));
    QVERIFY2(score->text().startsWith(QStringLiteral("Your score is 7 ")), qPrintable(score->text()));
    for (const TSquare& s : MiddleTee().Squares)
        QCOMPARE(ShownColour(w->Canvas(), s.Row, s.Col), clBlue);
    QCOMPARE(w.game().GameVars.Paused, 0);
}

void TestMainForm::dialogTakingFocusPauses()
{
    TWindow w;
    w.StopClocks();
    if (!w.Show())
        QSKIP("the offscreen platform did not activate the window");
    QCOMPARE(w.game().GameVars.Paused, 0);

    QMessageBox box(QMessageBox::Information, QStringLiteral("Quarrow"), QStringLiteral("A word"), QMessageBox::Ok,
                    w.form.get());
    box.open();
    // What a window manager does: the new dialog gets the focus.
    box.activateWindow();
    QVERIFY(QTest::qWaitFor([&box] { return QGuiApplication::focusWindow() == box.windowHandle(); }));

    QCOMPARE(w.game().GameVars.Paused, 1);
    QVERIFY(w->Widget(TControl::RubbishSpinEdit)->isHidden());
    QCOMPARE(w->Canvas().Pixel(5, 5), clWhite); // the pause screen

    box.accept();
    QVERIFY(w.Refocus());
    // Activated again: still paused, the board painted over the pause screen.
    QCOMPARE(w.game().GameVars.Paused, 1);
    QVERIFY(w->Widget(TControl::RubbishSpinEdit)->isHidden());
    QVERIFY(w->Canvas().Pixel(5, 5) != clWhite);
    QCOMPARE(w->Canvas().Pixel(9, 100), clBlack);
    QCOMPARE(w->Canvas().Pixel(15, 15), clWhite);
}

void TestMainForm::recordThroughRestartStartsPaused_data()
{
    QTest::addColumn<bool>("spinFocused");
    // At start the rubbish spin box has the focus, and keys pass through it
    // on their way to the window.
    QTest::newRow("spin box focused") << true;
    QTest::newRow("no control focused") << false;
}

void TestMainForm::recordThroughRestartStartsPaused()
{
    QFETCH(bool, spinFocused);

    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    if (spinFocused)
        QCOMPARE(QApplication::focusWidget(), w->Widget(TControl::RubbishSpinEdit));
    else
        w->Widget(TControl::RubbishSpinEdit)->clearFocus();
    w.game().GameVars.Score = 40; // beats the default record of 1
    TDialogAnswerer answerer(QStringLiteral("Ida"));
    bool lockedWhileOpen = false;
    int pausedWhileOpen = -1;
    answerer.WhileOpen = [&] {
        lockedWhileOpen = w.game().InputLocked && w.game().GameOver;
        pausedWhileOpen = w.game().GameVars.Paused;
    };

    w.Key(Qt::Key_Return);

    QCOMPARE(answerer.Prompts, QStringList{QStringLiteral("High Score|Please, enter your name:|Vrel")});
    QVERIFY(lockedWhileOpen);
    // The prompt took the focus from the window, which paused the game.
    QCOMPARE(pausedWhileOpen, 1);
    QCOMPARE(w.game().GameVars.HighScore, 40);
    QCOMPARE(w.game().GameVars.HighScoreName, QStringLiteral("Ida"));
    QVERIFY(QFile::exists(w.dir.filePath(QStringLiteral("quarrow.ini"))));
    QVERIFY(!w.game().GameOver && !w.game().InputLocked);
    QCOMPARE(w.game().GameVars.Score, 0);
    // The one Return key restarted the game and nothing more: the new game
    // waits, paused, also once the window has the focus back.
    QCOMPARE(w.game().GameVars.Paused, 1);
    QVERIFY(w.Refocus());
    QCOMPARE(w.game().GameVars.Paused, 1);
    QVERIFY(w->Widget(TControl::RubbishSpinEdit)->isHidden());
    const TElement spawned = w.game().Current;
    w.Key(Qt::Key_Down);
    QCOMPARE(w.game().GameVars.Paused, 0);
    QCOMPARE(w.game().Current, spawned);
    QVERIFY(w->Widget(TControl::RubbishSpinEdit)->isVisible());
}

// The window is activated as the prompt closes, inside the record step, and
// the focus coming back afterwards is no second activation: the new game's
// element, spawned by the restart, waits for the next tick, which paints the
// pause screen.
void TestMainForm::restartThroughRecordShowsNoElementUntilTick()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.Score = 40; // beats the default record of 1
    Spin(*w, TControl::RubbishSpinEdit)->setValue(2);
    TDialogAnswerer answerer(QStringLiteral("Ida"));

    w.Key(Qt::Key_Return);
    QCOMPARE(answerer.Prompts.size(), 1);
    QVERIFY(w.Refocus());
    QCoreApplication::processEvents();

    QCOMPARE(w.game().GameVars.Paused, 1);
    QCOMPARE(Picture(ShownBoard(w->Canvas())), Picture(w.game().Board));
    QCOMPARE(w->Canvas().Pixel(9, 100), clBlack); // the frame
    w.game().MainTimerTimer();
    QCOMPARE(w->Canvas().Pixel(9, 100), clWhite); // the pause screen
    QCOMPARE(w->Canvas().Pixel(5, 5), clWhite);
}

void TestMainForm::unwritableProfileIsReported_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("name cancelled") << false;
    QTest::newRow("name entered") << true;
}

void TestMainForm::unwritableProfileIsReported()
{
    QFETCH(bool, confirmed);

    const TWriteFaultSetup fault(TWriteFault::ParentIsFile, "a file where a directory should be\n");
    QVERIFY2(fault.Problem().isEmpty(), qPrintable(fault.Problem()));
    const QString profile = fault.Path();
    TWindow w(profile);
    w.StopClocks();
    QVERIFY(w.Show());
    TQuarrow& game = w.game();
    game.GameVars.Score = 100;
    game.GameVars.Level = 2;
    game.Board(20, 3) = clOlive;
    TDialogAnswerer answerer(confirmed ? std::optional<QString>(QStringLiteral("Max")) : std::nullopt);

    w.Key(Qt::Key_Return);

    const QString message = QStringLiteral("Unable to write to %1.").arg(profile);
    QCOMPARE(answerer.Prompts.size(), 1);
    QCOMPARE(answerer.Messages, QStringList{message});
    QVERIFY(!QFile::exists(profile));
    // The program goes on, with the reset cut short at the write: locked,
    // the board and the score as they were, the record in memory as the
    // prompt left it.
    QVERIFY(w->isVisible());
    QVERIFY(game.InputLocked);
    QVERIFY(game.GameOver);
    QCOMPARE(game.GameVars.Score, 100);
    QCOMPARE(game.GameVars.Level, 2);
    QCOMPARE(game.Board(20, 3), clOlive);
    QCOMPARE(game.GameVars.HighScore, confirmed ? 100 : 1);
    QCOMPARE(game.GameVars.HighScoreName, confirmed ? QStringLiteral("Max") : QStringLiteral("Vrel"));

    // Keys still come through, but the locked game neither moves nor falls.
    QVERIFY(w.Refocus());
    const TElement element = game.Current;
    w.Key(Qt::Key_Space); // ends the pause the prompt may have caused
    QCOMPARE(game.GameVars.Paused, 0);
    w.Key(Qt::Key_Down);
    w->MainTimer()->setInterval(10);
    int ticks = 0;
    const QMetaObject::Connection counting = QObject::connect(w->MainTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    w->MainTimer()->start();
    QVERIFY(QTest::qWaitFor([&ticks] { return ticks >= 10; }));
    w->MainTimer()->stop();
    QObject::disconnect(counting);
    QCOMPARE(game.Current, element);

    // The restart button runs the reset again.
    w.Click(w->Widget(TControl::RestartButton)->geometry().center());
    QVERIFY(w->isVisible());
    if (confirmed) {
        // The record now stands at 100: a tie, nothing to write, a new game.
        QCOMPARE(answerer.Prompts.size(), 1);
        QCOMPARE(answerer.Messages.size(), 1);
        QVERIFY(!game.InputLocked && !game.GameOver);
        QCOMPARE(game.GameVars.Score, 0);
        QCOMPARE(game.Board(20, 3), clWhite);
    } else {
        // Still a record to store, and the same wall.
        QCOMPARE(answerer.Prompts.size(), 2);
        QCOMPARE(answerer.Messages, QStringList({message, message}));
        QVERIFY(game.InputLocked && game.GameOver);
        QCOMPARE(game.GameVars.Score, 100);
    }
}

void TestMainForm::errorBoxEndsInFullStop_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("added");
    QTest::newRow("quarrow.ini") << QStringLiteral("quarrow.ini") << QStringLiteral(".");
    QTest::newRow("ending in a full stop") << QStringLiteral("quarrow.") << QString();
}

void TestMainForm::errorBoxEndsInFullStop()
{
    QFETCH(QString, fileName);
    QFETCH(QString, added);

    const TWriteFaultSetup fault(TWriteFault::ParentIsFile, "a file where a directory should be\n");
    QVERIFY2(fault.Problem().isEmpty(), qPrintable(fault.Problem()));
    // Whatever the file's name, a file stands where its folder should be.
    const QString profile = QFileInfo(fault.Path()).path() + QLatin1Char('/') + fileName;
    TWindow w(profile);
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.Score = 100;
    TDialogAnswerer answerer(std::nullopt);

    w.Key(Qt::Key_Return);

    QCOMPARE(answerer.Messages, QStringList{QStringLiteral("Unable to write to ") + profile + added});
}

// --- Text from the file or the player is text, never markup ---

void TestMainForm::storedNameIsShownAsPlainText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("font colour") << QStringLiteral("<font color=red>Bob</font>");
    QTest::newRow("line breaks") << QStringLiteral("Bob<br><br><br><br><br><br>Bob");
    QTest::newRow("entities") << QStringLiteral("&lt;Bob&gt; &amp; Co");
    QTest::newRow("link") << QStringLiteral("<a href=\"https://example.org/\">Bob</a>");
    QTest::newRow("heading") << QStringLiteral("<h1>Bob</h1>");
    // %1: a red picture beside the profile file.
    QTest::newRow("picture") << QStringLiteral("<img src=\"%1\" width=60 height=60>");
}

void TestMainForm::storedNameIsShownAsPlainText()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    QVERIFY(red.save(picture));
    name.replace(QStringLiteral("%1"), picture);
    const QString profile = dir.filePath(QStringLiteral("quarrow.ini"));
    QVERIFY(WriteBytes(profile, "[High Scores]\nName=" + name.toUtf8() + "\nScore=120\n"));

    TWindow w(profile);
    w.StopClocks();
    QVERIFY(w.Show());
    for (TControl c : {TControl::ScoreLabel, TControl::SpeedLabel, TControl::RubbishLabel, TControl::InfoLabel,
                       TControl::CopyLabel, TControl::PauseLabel})
        QCOMPARE(static_cast<QLabel*>(w->Widget(c))->textFormat(), Qt::PlainText);

    const auto* score = static_cast<QLabel*>(w->Widget(TControl::ScoreLabel));
    QVERIFY2(score->text().contains(QStringLiteral(" by ") + name + QStringLiteral(" with ")),
             qPrintable(score->text()));
    // As tall as the lines of its plain text ...
    const QRect lines =
        QFontMetrics(score->font())
            .boundingRect(QRect(0, 0, score->width(), 1 << 20), Qt::AlignHCenter | Qt::TextWordWrap, score->text());
    QCOMPARE(score->height(), lines.height());
    // ... and on screen, as far as the label below leaves it uncovered,
    // exactly that text.
    const QImage shown = w->grab(score->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = PlainTextPicture(*score, w->Canvas().ToQColor(clBtnFace));
    const QRect below = w->Widget(TControl::InfoLabel)->geometry();
    const QRect uncovered(0, 0, score->width(), std::min(score->height(), below.top() - score->y()));
    QCOMPARE(shown.copy(uncovered), expected.copy(uncovered));
    QCOMPARE(ColouredPixels(shown, shown.rect()), 0);
}

void TestMainForm::promptTakesNameAsPlainText()
{
    const QString name = QStringLiteral("<font color=red>Bob</font>");
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.HighScoreName = name;
    w.game().GameVars.Score = 40;
    TDialogAnswerer answerer(QStringLiteral("<b>Ida</b>"));
    std::optional<Qt::TextFormat> promptFormat;
    answerer.WhileOpen = [&] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            if (auto* label = input->findChild<QLabel*>())
                promptFormat = label->textFormat();
    };

    w.Key(Qt::Key_Return);

    // Offered as stored, taken as typed.
    QCOMPARE(answerer.Prompts, QStringList{QStringLiteral("High Score|Please, enter your name:|") + name});
    QCOMPARE(promptFormat, std::optional<Qt::TextFormat>(Qt::PlainText));
    QCOMPARE(w.game().GameVars.HighScoreName, QStringLiteral("<b>Ida</b>"));
}

void TestMainForm::promptNeverKeepsHalfACharacter()
{
    TWindow w;
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.Score = 40;
    // 256 code units: the field keeps 255, which end in the first half of
    // the last character.
    TDialogAnswerer answerer(QString(254, QLatin1Char('a')) + QString::fromUtf8("🎮"));

    w.Key(Qt::Key_Return);

    QCOMPARE(answerer.Prompts.size(), 1);
    QCOMPARE(w.game().GameVars.HighScoreName, QString(254, QLatin1Char('a')));
}

void TestMainForm::profilePathIsReportedAsPlainText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file where the profile's folder should be, in a folder whose name
    // looks like markup.
    const QString folder = dir.filePath(QStringLiteral("<font color=red>games"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteBytes(folder + QStringLiteral("/blocker"), "a file where a directory should be\n"));
    const QString profile = folder + QStringLiteral("/blocker/quarrow.ini");
    TWindow w(profile);
    w.StopClocks();
    QVERIFY(w.Show());
    w.game().GameVars.Score = 100;
    TDialogAnswerer answerer(std::nullopt);
    std::optional<Qt::TextFormat> format;
    int coloured = -1;
    answerer.WhileOpen = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        format = box->textFormat();
        if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QImage shown = text->grab().toImage();
            coloured = ColouredPixels(shown, shown.rect());
        }
    };

    w.Key(Qt::Key_Return);

    QCOMPARE(answerer.Messages, QStringList{QStringLiteral("Unable to write to ") + profile + QLatin1Char('.')});
    QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
    QCOMPARE(coloured, 0);
}

// --- Colours ---

void TestMainForm::contrastRatio_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    // The extremes, and the two greys either side of 4.5:1 on white.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("black on a dark face") << QColor(Qt::black) << QColor(0x32, 0x32, 0x32) << 1.64;
}

void TestMainForm::contrastRatio()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(ContrastRatio(text, background) - ratio) < 0.005,
             qPrintable(QString::number(ContrastRatio(text, background))));
}

void TestMainForm::textsBlackOnReadableFace_data()
{
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<QColor>("face");
    // A light desktop keeps its own face, with texts of its own a shade off
    // black; a dark one has light texts on a dark face and a dark field.
    QTest::newRow("light desktop") << DesktopPalette(QColor(0xD4, 0xD0, 0xC8), QColor(0xE0, 0xE0, 0xE0),
                                                     QColor(0x20, 0x20, 0x20), QColor(Qt::white))
                                   << QColor(0xD4, 0xD0, 0xC8);
    QTest::newRow("dark desktop") << DesktopPalette(QColor(0x32, 0x32, 0x32), QColor(0x32, 0x32, 0x32),
                                                    QColor(0xF0, 0xF0, 0xF0), QColor(0x24, 0x24, 0x24))
                                  << QColor(0xF0, 0xF0, 0xF0);
}

void TestMainForm::textsBlackOnReadableFace()
{
    QFETCH(QPalette, desktop);
    QFETCH(QColor, face);

    const TDesktopPalette palette(desktop);
    TWindow w;
    w.StopClocks();
    w.game().GameVars.Score = 1; // equals the record: the restart asks for no name
    const auto check = [&w, &face](const char* moment) {
        const QImage shown = w->grab().toImage();
        const QString at = QString::fromLatin1(moment) + QStringLiteral(": ");
        // Between the playfield and the right column: the window's face.
        QCOMPARE(shown.pixelColor(220, 300), face);
        for (TControl c : {TControl::ScoreLabel, TControl::SpeedLabel, TControl::RubbishLabel, TControl::InfoLabel,
                           TControl::CopyLabel, TControl::PauseLabel}) {
            if (c == TControl::ScoreLabel && w.game().GameOverShown)
                continue; // lime or maroon then
            const QString problem = BlackOnFaceProblem(shown, w->Widget(c)->geometry(), face);
            QVERIFY2(problem.isEmpty(), qPrintable(at + problem));
        }
        for (TControl c : {TControl::RestartButton, TControl::ExitButton}) {
            const QString problem = ReadableBlackTextProblem(shown, w->Widget(c)->geometry());
            QVERIFY2(problem.isEmpty(), qPrintable(at + problem));
        }
        for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit}) {
            auto* field = Spin(*w, c)->findChild<QLineEdit*>();
            const QRect r(field->mapTo(w.form.get(), QPoint(0, 0)), field->size());
            const QString problem = ReadableBlackTextProblem(shown, r);
            QVERIFY2(problem.isEmpty(), qPrintable(at + problem));
        }
    };

    QVERIFY(w.Show());
    check("start");
    QVERIFY(!QTest::currentTestFailed());
    w.game().MainTimerTimer();
    check("tick");
    QVERIFY(!QTest::currentTestFailed());
    w.Click(QPoint(220, 300));
    QCOMPARE(w.game().GameVars.Paused, 1);
    w.Key(Qt::Key_Space);
    check("resumed");
    QVERIFY(!QTest::currentTestFailed());
    SetUpLandingThatEndsGame(w.game());
    w.Key(Qt::Key_Down);
    QVERIFY(w.game().GameOverShown);
    check("game over");
    QVERIFY(!QTest::currentTestFailed());
    // By the button: Return in a focused spin box would select its number.
    w.Click(w->Widget(TControl::RestartButton)->geometry().center());
    QVERIFY(!w.game().GameOverShown);
    check("restarted");
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
