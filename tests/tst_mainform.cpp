// The real window on the offscreen platform: its controls and layout, keys
// seen before the focused control, clicks that pause, the spin boxes' step,
// the game clock, what the window shows, closing, activation by the focus
// passing to and from the program's own dialogs, and a high-score file that
// cannot be written.

#include "game/Variable.h"
#include "testkit/ElementText.h"
#include "testkit/FileBytes.h"
#include "testkit/Pixels.h"
#include "app/MainForm.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(TControl)

namespace {

QSpinBox* Spin(TMainForm& form, TControl c)
{
    return static_cast<QSpinBox*>(form.Widget(c));
}

// A tee standing free in the middle of the board: left arm, pivot, right arm
// and the stem below the pivot, with the arms and the stem on orbit 1.
TElement MiddleTee()
{
    TElement e;
    e.Squares = {TSquare{clBlue, 1, 10, 4, 3}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 10, 6, 1},
                 TSquare{clBlue, 1, 11, 5, 2}};
    return e;
}

// The tee after a quarter turn counter-clockwise: the left arm below the
// pivot, the stem to its right, the right arm above.
TElement MiddleTeeTurned()
{
    TElement e;
    e.Squares = {TSquare{clBlue, 1, 11, 5, 2}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 9, 5, 4},
                 TSquare{clBlue, 1, 10, 6, 1}};
    return e;
}

// Centre of the up arrow of a spin box, in its own coordinates.
QPoint UpArrow(QSpinBox* spin)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_All;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin).center();
}

bool AllOneColour(const QImage& image, const QRect& r, QColor colour)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// A label's text as plain text, wrapped and centred within the label's
// width, in its font and colour on the window's background.
QImage PlainTextPicture(const QLabel& label, QColor background)
{
    QImage picture(label.size(), QImage::Format_RGB32);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    painter.drawText(picture.rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label.text());
    return picture;
}

// Counts the close events the window receives.
class TCloseWatcher final : public QObject {
public:
    int Closes{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++Closes;
        return false;
    }
};

// Answers the program's modal dialogs as a player would: a name and OK, or
// Cancel, at the high-score prompt; OK to a message. It records what each
// showed.
class TDialogAnswerer final : public QObject {
public:
    explicit TDialogAnswerer(std::optional<QString> name) : m_name(std::move(name))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &TDialogAnswerer::Answer);
        m_timer.start();
    }

    QStringList Prompts;
    QStringList Messages;
    // Runs while a dialog is open, before it is answered.
    std::function<void()> WhileOpen;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        if (QGuiApplication::focusWindow() != modal->windowHandle()) {
            // What a window manager does: a new dialog gets the focus. Offscreen
            // nobody does it; answer at the next round, once it has arrived.
            modal->activateWindow();
            return;
        }
        if (WhileOpen)
            WhileOpen();
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            Prompts << input->windowTitle() + QLatin1Char('|') + input->labelText() + QLatin1Char('|') +
                           input->textValue();
            if (m_name) {
                input->setTextValue(*m_name);
                input->accept();
            } else {
                input->reject();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Messages << box->text();
            box->accept();
        }
    }

    std::optional<QString> m_name;
    QTimer m_timer;
};

// One window with its own profile file.
struct TWindow {
    explicit TWindow(const QString& profile = {})
    {
        form = std::make_unique<TMainForm>(profile.isEmpty() ? dir.filePath(QStringLiteral("quarrow.ini")) : profile);
    }
    TMainForm& operator*() { return *form; }
    TMainForm* operator->() { return form.get(); }
    TQuarrow& game() { return form->Game(); }

    // The clocks would move the element, or pause an idle game, between a
    // reading and its check; tests that are not about them stop them.
    void StopClocks()
    {
        form->MainTimer()->stop();
        form->NokeystrokesTimer()->stop();
    }
    bool Show()
    {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    // What a window manager does when a dialog of the program has closed: the
    // focus goes back to the window. Offscreen nobody does it by itself.
    bool Refocus()
    {
        if (QGuiApplication::focusWindow() == form->windowHandle())
            return true;
        form->activateWindow();
        return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); });
    }
    // A key as the window system delivers it: to the widget with the focus.
    void Key(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }
    // A click as the window system delivers it: to whatever is under it.
    void Click(QPoint pos) { QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, pos); }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};

} // namespace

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
    void keysReachGameBeforeFocusedSpinBox();
    void spinFieldPressLetsArrowsStep();
    void clickPausesAndKeyResumes_data();
    void clickPausesAndKeyResumes();
    void clickDuringGameOverDoesNothing();
    void sameIntervalKeepsClockRunning();
    void canvasIsShown();
    void pauseScreenCoversLabelsAndRestartButton();
    void escapeClosesWindow();

    void firstActivationPaints();
    void dialogTakingFocusPauses();
    void recordThroughRestartStartsPaused_data();
    void recordThroughRestartStartsPaused();
    void unwritableProfileIsReported_data();
    void unwritableProfileIsReported();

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

    // The word-wrapped labels take the height of their text once captioned:
    // height 0 stands for that.
    QTest::newRow("ScoreLabel") << TControl::ScoreLabel << QRect(230, 10, 200, 0);
    QTest::newRow("InfoLabel") << TControl::InfoLabel << QRect(230, 97, 200, 0);
    QTest::newRow("PauseLabel") << TControl::PauseLabel << QRect(230, 175, 200, 0);
    QTest::newRow("CopyLabel") << TControl::CopyLabel << QRect(230, 220, 200, 0);
    QTest::newRow("RubbishSpinEdit") << TControl::RubbishSpinEdit << QRect(230, 386, 73, 24);
    QTest::newRow("RestartButton") << TControl::RestartButton << QRect(376, 361, 54, 49);
    QTest::newRow("SpeedLabel") << TControl::SpeedLabel << QRect(303, 366, 73, 24);
    QTest::newRow("RubbishLabel") << TControl::RubbishLabel << QRect(303, 390, 73, 24);
    QTest::newRow("FallSpeedEdit") << TControl::FallSpeedEdit << QRect(230, 362, 73, 24);
    QTest::newRow("ExitButton") << TControl::ExitButton << QRect(230, 337, 200, 24);
}

void TestMainForm::layout()
{
    QFETCH(TControl, control);
    QFETCH(QRect, geometry);

    TWindow w;
    QVERIFY(w.Show());
    const QRect g = w->Widget(control)->geometry();
    if (geometry.height() == 0) {
        QCOMPARE(g.topLeft(), geometry.topLeft());
        QCOMPARE(g.width(), geometry.width());
        // As tall as its text's lines at that width, once captioned.
        QVERIFY(!static_cast<QLabel*>(w->Widget(control))->text().endsWith(QStringLiteral("Label")));
        QCOMPARE(g.height(), w->Widget(control)->heightForWidth(g.width()));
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
    TElement down = MiddleTeeTurned();
    for (TSquare& s : down.Squares)
        s.Row += 1;
    QCOMPARE(w.game().Current, down);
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
    QTest::mouseClick(rubbish, Qt::LeftButton, {}, UpArrow(rubbish));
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

    QTest::mouseClick(rubbish, Qt::LeftButton, {}, UpArrow(rubbish));
    QCOMPARE(rubbish->value(), 1);
    QTest::mouseClick(speed, Qt::LeftButton, {}, UpArrow(speed));
    QCOMPARE(speed->value(), 11);

    // The next key is the game's again, the box does not move.
    w.game().Current = MiddleTee();
    w.Key(Qt::Key_Up);
    QCOMPARE(w.game().Current, MiddleTeeTurned());
    QCOMPARE(rubbish->value(), 1);
    QCOMPARE(speed->value(), 11);
    QCOMPARE(rubbish->singleStep(), 0);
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
    // A square block over two cells below the spawning cells: Down lands it
    // on them and the game is over.
    TQuarrow& game = w.game();
    game.Board(5, 4) = clRed;
    game.Board(5, 5) = clRed;
    game.Current.Squares = {TSquare{clYellow, 0, 3, 4, 0}, TSquare{clYellow, 0, 3, 5, 0},
                            TSquare{clYellow, 0, 4, 4, 0}, TSquare{clYellow, 0, 4, 5, 0}};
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
    QTest::qWait(300);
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
        const QPoint centre(10 + (s.Col - 1) * 20 + 10, 10 + (s.Row - 1) * 20 + 10);
        QCOMPARE(shown.pixelColor(centre), w->Canvas().ToQColor(s.Color));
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

// --- Activation ---

void TestMainForm::firstActivationPaints()
{
    TWindow w;
    w.StopClocks();
    // Changed after creation: only the activation can show it.
    w.game().GameVars.Score = 7;
    w.game().Current = MiddleTee();
    for (const TSquare& s : MiddleTee().Squares)
        QCOMPARE(w->Canvas().Pixel(10 + (s.Col - 1) * 20 + 10, 10 + (s.Row - 1) * 20 + 10), clWhite);

    if (!w.Show())
        QSKIP("the offscreen platform did not activate the window");

    auto* score = static_cast<QLabel*>(w->Widget(TControl::ScoreLabel));
    QVERIFY2(score->text().startsWith(QStringLiteral("Your score is 7 ")), qPrintable(score->text()));
    for (const TSquare& s : MiddleTee().Squares)
        QCOMPARE(w->Canvas().Pixel(10 + (s.Col - 1) * 20 + 10, 10 + (s.Row - 1) * 20 + 10), clBlue);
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

void TestMainForm::unwritableProfileIsReported_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("name cancelled") << false;
    QTest::newRow("name entered") << true;
}

void TestMainForm::unwritableProfileIsReported()
{
    QFETCH(bool, confirmed);

    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a file where a directory should be\n");
    }
    const QString profile = blocker + QStringLiteral("/quarrow.ini");
    TWindow w(profile);
    w.StopClocks();
    QVERIFY(w.Show());
    TQuarrow& game = w.game();
    game.GameVars.Score = 100;
    game.GameVars.Level = 2;
    game.Board(20, 3) = clOlive;
    TDialogAnswerer answerer(confirmed ? std::optional<QString>(QStringLiteral("Max")) : std::nullopt);

    w.Key(Qt::Key_Return);

    const QString message = QStringLiteral("Unable to write to %1").arg(profile);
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
    w->MainTimer()->start();
    QTest::qWait(100);
    w->MainTimer()->stop();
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
    QVERIFY2(score->text().contains(QStringLiteral(" by ") + name + QStringLiteral(" with ")), qPrintable(score->text()));
    // As tall as the lines of its plain text ...
    const QRect lines = QFontMetrics(score->font())
                            .boundingRect(QRect(0, 0, score->width(), 1 << 20), Qt::AlignHCenter | Qt::TextWordWrap,
                                          score->text());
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

    QCOMPARE(answerer.Messages, QStringList{QStringLiteral("Unable to write to ") + profile});
    QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
    QCOMPARE(coloured, 0);
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
