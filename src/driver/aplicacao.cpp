/*
 * Sends any exception that leaves an event's delivery to the shared TratamentoExcecoes instead of
 * letting it cross Qt's event loop.
 */
#include "driver/aplicacao.h"

namespace emitdav::driver {

Aplicacao::Aplicacao(int& argc, char** argv, TratamentoExcecoes& tratamento)
    : QApplication(argc, argv), tratamento(tratamento) {
    setApplicationName(QStringLiteral("EMITDAV"));
}

bool Aplicacao::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (...) {
        tratamento.TratarExcecaoCorrente();
    }
    // Reached only after a caught exception, so that event counts as not handled.
    return false;
}

}  // namespace emitdav::driver
