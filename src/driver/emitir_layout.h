#pragma once

#include <string>

namespace emitdav::driver {

// Prints the RELATORIO rows of report `relatorio`, in CAMPO order, with the company logo on one
// page of the current printer. Database errors are raised before the document is begun.
void EmitirLayout(const std::string& relatorio);

}  // namespace emitdav::driver
