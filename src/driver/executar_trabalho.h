#pragma once

namespace emitdav::driver {

// The print job of the run, started once by the main window's timer; it closes the main window
// when it ends. Errors leave it and reach the application's central handler.
void ExecutarTrabalho();

}  // namespace emitdav::driver
