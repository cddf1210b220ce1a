#include "desktop/RepeatRecord.h"

#include "desktop/KeyboardRepeat.h"

// Xlib's macros (Bool, Status, None...) clash with other names: include last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Two CARDINALs: the delay and the interval in milliseconds.
constexpr char PropertyName[] = "_QUARROW_USER_REPEAT";

} // namespace

TRepeatRecord::TRepeatRecord(_XDisplay* display) : m_display(display), m_name(XInternAtom(display, PropertyName, False))
{
}

std::optional<TRepeatRate> TRepeatRecord::Read() const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, DefaultRootWindow(m_display), m_name, 0, 2, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    std::optional<TRepeatRate> record;
    // Format 32 comes as longs, whatever their size.
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 2 && after == 0) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        const TRepeatRate rate{static_cast<unsigned>(values[0]), static_cast<unsigned>(values[1])};
        if (values[0] == rate.delayMs && values[1] == rate.intervalMs && IsDesktopRepeat(rate))
            record = rate;
    }
    if (data != nullptr)
        XFree(data);
    return record;
}

void TRepeatRecord::Write(TRepeatRate user) const
{
    const long values[2] = {static_cast<long>(user.delayMs), static_cast<long>(user.intervalMs)};
    XChangeProperty(m_display, DefaultRootWindow(m_display), m_name, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 2);
    XSync(m_display, False);
}

void TRepeatRecord::Remove() const
{
    XDeleteProperty(m_display, DefaultRootWindow(m_display), m_name);
    XSync(m_display, False);
}

TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRate>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed)
{
    if (leftBehind && shown == TKeyboardRepeat::RateOf(gameDelay, gameSpeed))
        return *leftBehind;
    return shown;
}
