#pragma once

namespace emitdav::driver {

// Ends the run promptly when SIGINT, SIGTERM or SIGHUP arrives, whatever the main thread is
// waiting for (an order file that is a FIFO without a writer, a database server that does not
// answer, a message box): a thread of its own calls `aoEncerrar`, which puts back what the run
// changed, and the process then ends with status 1, the status of a run ended early. A partly
// built page is never handed to a printer, as pages are delivered whole, and a print job whose
// document is still on its way is cancelled first. `aoEncerrar` runs while
// the main thread may still be running, so it may only use what is safe there; should it not
// return within five seconds, the process ends all the same. Call once, early in main.
void EncerrarAoReceberSinal(void (*aoEncerrar)());

}  // namespace emitdav::driver
