// What a Windows program needs from the serial library when the run ends on
// a console event (Ctrl+C, the console window closed): the ports handed back
// as they were found (internal to Windows builds).
#pragma once

namespace serial {

// Every port that Open handed out and Close has not yet released gets the
// line settings and time-outs it had before Open back. The handles stay
// open (the system closes them as the process ends). Meant for the console
// event's thread, after which the process ends without touching those ports
// again.
void ReleaseOpenPorts() noexcept;

}  // namespace serial
