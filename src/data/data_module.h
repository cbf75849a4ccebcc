#pragma once

namespace emitdav::data {

// The data module: owns the run's database connections and datasets, and its creation runs the
// start-up of the configuration and data subsystem.
class TDM {
  public:
    TDM() = default;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The creation sequence, run once at start-up. An error ends it at the failing step and
    // leaves this function; the module stays usable and the caller reports the error.
    void DataModuleCreate();
};

// The run's data module, created at start-up after the main and help windows.
extern TDM* DM;

}  // namespace emitdav::data
