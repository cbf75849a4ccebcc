#pragma once

#include <memory>

#include "driver/printing_surface.h"

namespace emitdav::driver {

// The CUPS print system as libcups finds it (CUPS_SERVER, client.conf): its destinations are the
// installed printers, the user's default is the one lpoptions names (else the server's), and
// each document is one PDF job.
std::unique_ptr<PrintingSurface> CriarImpressorasCups();

}  // namespace emitdav::driver
