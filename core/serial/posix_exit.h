// What a POSIX program needs from the serial library when it ends on a
// signal (internal to POSIX builds; Windows closes a dying process's ports
// itself and has no line settings to put back).
#pragma once

namespace serial {

// Every port that Open handed out and Close has not yet released gets DTR
// and RTS dropped and the line settings it had before Open back, loses its exclusive mark and is
// closed; output still queued for the line is dropped, so nothing waits for
// it. Async-signal-safe: meant to be called from a signal handler, after
// which the process ends without touching those ports again.
void ReleaseOpenPorts() noexcept;

}  // namespace serial
