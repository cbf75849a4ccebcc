#pragma once

#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/handling/pipeline/report_delivery.h"

namespace rudevudid::live {

// The handling sequence's delivery half: the screenshot, must-deliver and the send flow, whose
// progress and outcome windows are made by `dialogs`.
capture::ReportDeliveryHooks ReportDelivery(capture::DialogPresenterFactory dialogs);

}  // namespace rudevudid::live
