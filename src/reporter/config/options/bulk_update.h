#pragma once

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {

// Bulk operations (SetDefaults, Assign, LoadFromStream) change many options under one update and
// call the guarded Changed once at their end, also when they fail half-way.
class BulkUpdate {
  public:
    explicit BulkUpdate(TRurudoModuleOptions& options) : options_(options) {
        options_.BeginUpdate();
    }
    ~BulkUpdate() {
        options_.EndUpdate();
        try {
            options_.GuardedChanged();
        } catch (...) {
        }
    }
    BulkUpdate(const BulkUpdate&) = delete;
    BulkUpdate& operator=(const BulkUpdate&) = delete;

  private:
    TRurudoModuleOptions& options_;
};

}  // namespace rudevudid::capture
