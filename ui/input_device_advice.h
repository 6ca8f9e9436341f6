#pragma once

// What the receiver window says when the sound server offers no input device: which
// server was asked, and how to get a device from it.

#include <QString>

namespace tavo::ui {

// The sound server Qt Multimedia asks for devices on Linux, as the user would name it:
// PulseAudio (or PipeWire speaking its protocol) at $PULSE_SERVER or its usual socket.
QString SoundServerName();

// One sentence for the status line: no input device, the server asked, and the two ways
// to get one (plug in a sound card, or offer a sink's monitor as an input).
QString NoInputDeviceAdvice();

}  // namespace tavo::ui
