/*
 * Builds each whole-program test's own folder holding a copy of the built emitdav and starts runs
 * from it headless, with its printers and home directory inside that folder. It also writes
 * TORVANEX.INI lines in the padded layout every e2e test shares.
 */
#include "e2e/programa_emitdav.h"

#include <filesystem>

namespace emitdav::testes {

ProgramaEmitdav::ProgramaEmitdav() {
    // With default options, std::filesystem::copy_file throws if the target already exists, so the
    // folder must not hold an emitdav yet.
    std::filesystem::copy_file(EMITDAV_EXECUTAVEL, Pasta() + "emitdav");
}

ResultadoProcesso ProgramaEmitdav::Executar(
    const std::vector<std::string>& argumentos,
    const std::map<std::string, std::string>& ambiente) const {
    return Iniciar(argumentos, ambiente).Aguardar();
}

ProcessoFilho ProgramaEmitdav::Iniciar(const std::vector<std::string>& argumentos,
                                       const std::map<std::string, std::string>& ambiente) const {
    // The defaults are set first and the caller's entries overwrite them by name, so a test can
    // also replace EMITDAV_PRINTERS or HOME.
    std::map<std::string, std::string> ambienteDaExecucao = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"HOME", Pasta()},
        {"XDG_DATA_HOME", Pasta() + ".local/share"},
        {"XDG_RUNTIME_DIR", Pasta()},
        {"EMITDAV_PRINTERS", Pasta() + "impressoras"},
    };
    for (const auto& [nome, valor] : ambiente) {
        ambienteDaExecucao[nome] = valor;
    }
    return ProcessoFilho(Pasta() + "emitdav", argumentos, Pasta(), ambienteDaExecucao);
}

std::string LinhaIni(const std::string& rotulo, const std::string& valor) {
    std::string linha = rotulo;
    // resize pads with dots up to 47 characters or cuts longer labels; "QDE DE COPIAS" (13
    // characters) gets 34 dots, so ": " starts at column 48.
    linha.resize(47, '.');
    return linha + ": " + valor + "\r\n";
}

std::string IniModeloTexto() {
    return LinhaIni("TIPO DE DAV", "FORMULAS") + LinhaIni("MODELO DO DAV", "TEXTO") +
           LinhaIni("QDE DE COPIAS", "1") + LinhaIni("ENTRELINHAMENTO DO CORPO", "12");
}

}  // namespace emitdav::testes
