#pragma once
// Key presses injected into the X server through the XTEST extension, on a
// connection of our own: to the server and to the window they are what a
// real keyboard sends. Kept apart from Qt code, whose names Xlib's macros
// would clash with.

#include <string>

class TFakeKeyboard final {
public:
    TFakeKeyboard();
    ~TFakeKeyboard();
    TFakeKeyboard(const TFakeKeyboard&) = delete;
    TFakeKeyboard& operator=(const TFakeKeyboard&) = delete;

    // False when there is no display or it lacks XTEST.
    bool IsOpen() const { return m_display != nullptr; }

    // Key code of an X key name such as "Left" or "Return"; 0 when unknown.
    unsigned int Code(const std::string& keysymName) const;
    // Each call is sent to the server at once.
    void Press(unsigned int code);
    void Release(unsigned int code);
    void Tap(unsigned int code);

private:
    void* m_display{nullptr};
};
