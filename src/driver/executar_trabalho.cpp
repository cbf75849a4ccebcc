#include "driver/executar_trabalho.h"

#include "driver/estado_driver.h"
#include "driver/main_window.h"

namespace emitdav::driver {

void ExecutarTrabalho() {
    ExecucaoConcluida = true;
    Form1->Close();
}

}  // namespace emitdav::driver
