#include "data/data_module.h"

#include "data/parametros_impressao.h"

namespace emitdav::data {

TDM* DM = nullptr;

void TDM::DataModuleCreate() { LerParametrosImpressao(); }

}  // namespace emitdav::data
