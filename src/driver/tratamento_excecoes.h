#pragma once

#include <exception>

namespace emitdav::driver {

// The application's central exception handling: an error that leaves the data module's creation
// or a window event ends here. It shows the error's message; headless, where nobody would ever
// close the idle window, it then closes the main window (restoring the default printer), which
// ends the run.
void TratarExcecaoAplicacao(const std::exception& erro);
void TratarExcecaoDesconhecida();

// Some failure was reported during the run.
bool FalhaRelatada();

}  // namespace emitdav::driver
