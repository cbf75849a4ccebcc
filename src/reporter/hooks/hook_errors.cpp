/*
 * Builds the messages of the three hooking exceptions, each quoting the routine or module file
 * name it is given and passing the text on through EHookError to std::runtime_error.
 */
#include "reporter/hooks/hook_errors.h"

namespace rudevudid::capture {

EProcNull::EProcNull(const std::string& routineName)
    : EHookError("Cannot hook a null procedure (\"" + routineName + "\").") {}

ESharedArea::ESharedArea(const std::string& moduleFileName)
    : EHookError("Cannot hook the module \"" + moduleFileName +
                 "\" located into the shared-area.") {}

EHookingError::EHookingError(const std::string& routineName)
    : EHookError("Cannot hook the procedure \"" + routineName + "\".") {}

}  // namespace rudevudid::capture
