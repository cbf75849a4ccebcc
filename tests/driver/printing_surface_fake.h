#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "driver/printing_surface.h"

namespace emitdav::testes {

// An in-memory printing surface: installed printers and a default printer that the test sets,
// and a record of every default the code under test asks for. Documents are not drawn.
class PrintingSurfaceFake : public driver::PrintingSurface {
  public:
    std::vector<std::string> impressoras;
    int padrao = -1;                             // index of the system default printer, -1: none
    std::vector<driver::NomesImpressora> nomes;  // by index; empty: device name only
    std::vector<std::string> padroesDefinidos;   // every DefinirPadraoUsuario, in order
    int selecoesDoPadrao = 0;

    std::vector<std::string> Impressoras() override { return impressoras; }
    void SelecionarPadrao() override {
        ++selecoesDoPadrao;
        selecionada = -2;
    }
    void SelecionarImpressora(int indice) override { selecionada = indice; }
    int IndiceAtual() override {
        const int indice = selecionada == -2 ? padrao : selecionada;
        return indice >= 0 && std::size_t(indice) < impressoras.size() ? indice : -1;
    }
    driver::NomesImpressora Nomes(int indice) override {
        if (std::size_t(indice) < nomes.size()) {
            return nomes[indice];
        }
        return {impressoras.at(indice), "", ""};
    }
    void DefinirPadraoUsuario(const std::string& dispositivo) override {
        padroesDefinidos.push_back(dispositivo);
        for (std::size_t i = 0; i < impressoras.size(); ++i) {
            if (impressoras[i] == dispositivo) {
                padrao = int(i);
            }
        }
    }
    void IniciarDocumento(const std::string&) override {}
    void TerminarDocumento() override {}
    int ResolucaoHorizontal() override { return 600; }
    int ResolucaoVertical() override { return 600; }
    void DefinirFonte(const driver::FonteImpressao&) override {}
    void DesenharTexto(int, int, const std::string&) override {}
    void DesenharFigura(int, int, const QImage&) override {}

  private:
    int selecionada = -2;  // -2: follow the default printer
};

}  // namespace emitdav::testes
