#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "driver/tela.h"

namespace emitdav::driver {
namespace {

bool Definida(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor && *valor;
}

// Headless, standard error is where the user reads the program's messages: Qt's own notes about
// the missing display (runtime folder, window hints) would only bury them.
void SomenteErrosGraves(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem) {
    if (tipo == QtCriticalMsg || tipo == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(mensagem));
    }
}

}  // namespace

bool PrepararTela() {
    bool semTela = false;
    if (Definida("QT_QPA_PLATFORM")) {
        const std::string_view plataforma = std::getenv("QT_QPA_PLATFORM");
        semTela = plataforma.starts_with("offscreen") || plataforma.starts_with("minimal");
    } else if (!Definida("DISPLAY") && !Definida("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        semTela = true;
    }
    if (semTela) {
        qInstallMessageHandler(SomenteErrosGraves);
    }
    return semTela;
}

}  // namespace emitdav::driver
