#pragma once

#include <QGuiApplication>

namespace emitdav::testes {

// Qt's drawing (fonts, the PDF writer) needs a QGuiApplication: one per test program, created on
// first use and kept until the program ends.
inline void GarantirAplicacaoGui() {
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    static QGuiApplication aplicacao(argc, argv);
}

}  // namespace emitdav::testes
