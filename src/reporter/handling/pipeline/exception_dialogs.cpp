/*
 * Keeps one process-wide dialog presenter factory: each set call replaces it, and the getter
 * returns whatever was last set.
 */
#include "reporter/handling/pipeline/exception_dialogs.h"

#include <atomic>

namespace rudevudid::capture {
namespace {

// Empty until the first factory is set.
std::atomic<DialogPresenterFactory> installedFactory = nullptr;

}  // namespace

void SetDialogPresenterFactory(DialogPresenterFactory factory) {
    installedFactory = factory;
}

DialogPresenterFactory CurrentDialogPresenterFactory() {
    return installedFactory;
}

}  // namespace rudevudid::capture
