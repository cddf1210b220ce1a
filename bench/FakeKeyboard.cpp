/*
 * Looks up key codes and sends key events over one display connection, which the constructor opens
 * and the destructor closes; Code, Press, Release and Tap all need IsOpen to be true first.
 */
#include "FakeKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* AsDisplay(void* d)
{
    return static_cast<Display*>(d);
}

} // namespace

TFakeKeyboard::TFakeKeyboard()
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return;
    }
    // Stored only once XTEST is confirmed, so a null pointer covers both failures.
    m_display = d;
}

TFakeKeyboard::~TFakeKeyboard()
{
    if (m_display != nullptr)
        XCloseDisplay(AsDisplay(m_display));
}

unsigned int TFakeKeyboard::Code(const std::string& keysymName) const
{
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    if (sym == NoSymbol)
        return 0;
    // Also 0 when no key of the current keyboard mapping produces the symbol.
    return XKeysymToKeycode(AsDisplay(m_display), sym);
}

void TFakeKeyboard::Press(unsigned int code)
{
    XTestFakeKeyEvent(AsDisplay(m_display), code, True, 0);
    // Xlib buffers requests; without the flush the press could wait here unsent.
    XFlush(AsDisplay(m_display));
}

void TFakeKeyboard::Release(unsigned int code)
{
    XTestFakeKeyEvent(AsDisplay(m_display), code, False, 0);
    XFlush(AsDisplay(m_display));
}

void TFakeKeyboard::Tap(unsigned int code)
{
    Press(code);
    Release(code);
}
