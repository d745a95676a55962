#include "app/lockstate.h"

#include <QGuiApplication>

#if defined(VOX_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#define VOX_READ_X11_LOCKS 1
#endif

namespace vox::app {

#ifdef VOX_READ_X11_LOCKS
namespace {

// Indicator bit of a named lock on the core keyboard; -1 when the server has none.
int indicatorBit(Display* display, const char* name)
{
    Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return -1;
    int index = -1;
    if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr))
        return -1;
    return index;
}

} // namespace

LockState readLockState()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    // The bit numbers of the three indicators are fixed for a server: look them up once.
    static Display* bitsOf = nullptr;
    static int caps = -1, num = -1, scroll = -1;
    if (bitsOf != display) {
        bitsOf = display;
        caps = indicatorBit(display, "Caps Lock");
        num = indicatorBit(display, "Num Lock");
        scroll = indicatorBit(display, "Scroll Lock");
    }
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != 0)
        return {};
    auto on = [state](int bit) { return bit >= 0 && (state >> bit & 1u) != 0; };
    return {true, on(caps), on(num), on(scroll)};
}

#else

LockState readLockState() { return {}; }

#endif

} // namespace vox::app
