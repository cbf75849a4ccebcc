#pragma once

#include <QApplication>

#include "driver/tratamento_excecoes.h"

namespace emitdav::driver {

// The Qt application of the run: an exception that leaves any event handler is handed to the
// run's central exception handling instead of unwinding through Qt's event loop.
class Aplicacao : public QApplication {
  public:
    Aplicacao(int& argc, char** argv, TratamentoExcecoes& tratamento);
    bool notify(QObject* receptor, QEvent* evento) override;

  private:
    TratamentoExcecoes& tratamento;
};

}  // namespace emitdav::driver
