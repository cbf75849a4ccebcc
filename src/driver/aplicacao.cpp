#include "driver/aplicacao.h"

#include "driver/tratamento_excecoes.h"

namespace emitdav::driver {

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("EMITDAV"));
}

bool Aplicacao::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (...) {
        TratarExcecaoCorrente();
    }
    return false;
}

}  // namespace emitdav::driver
