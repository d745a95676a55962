#pragma once
// State of the Caps, Num and Scroll lock keys, read from the X server's
// keyboard indicators. Elsewhere (Wayland, offscreen) the state is unknown.

namespace vox::app {

struct LockState {
    bool known = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockState readLockState();

} // namespace vox::app
