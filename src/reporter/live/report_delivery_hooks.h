#pragma once

namespace rudevudid::live {

// Gives the handling sequence its delivery half: the screenshot, must-deliver and the send flow.
void InstallReportDelivery();

}  // namespace rudevudid::live
