#pragma once
// A pointer for a headless Wayland seat, which has none of its own: a client
// of the compositor that holds one virtual pointer (wlroots' virtual-pointer
// protocol) for as long as it lives, so that windows get a pointer at all,
// and moves and clicks it at points of the layout.

#include <QPoint>
#include <QSize>
#include <QString>

struct wl_display;
struct wl_proxy;

class TVirtualPointer {
public:
    TVirtualPointer() = default;
    ~TVirtualPointer();
    TVirtualPointer(const TVirtualPointer&) = delete;
    TVirtualPointer& operator=(const TVirtualPointer&) = delete;

    // Connects to the compositor at socketPath, whose layout is that many
    // logical pixels. Empty when the pointer is there, otherwise why not.
    QString Connect(const QString& socketPath, QSize layout);

    bool MoveTo(QPoint at);
    bool Click(QPoint at);

private:
    bool Button(bool pressed);
    // Sends what was asked and waits until the compositor has taken it.
    bool Flush();

    wl_display* m_display{nullptr};
    wl_proxy* m_registry{nullptr};
    wl_proxy* m_manager{nullptr};
    wl_proxy* m_pointer{nullptr};
    QSize m_layout;
};
