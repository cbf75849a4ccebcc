#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "driver/printing_surface.h"

namespace emitdav::testes {

// One text drawn on the fake surface, with the font it was drawn in.
struct TextoDesenhado {
    int x = 0;
    int y = 0;
    std::string texto;
    driver::FonteImpressao fonte;
};

// An in-memory printing surface: installed printers and a default printer that the test sets,
// a record of every default the code under test asks for, and of what documents were drawn.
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
    void IniciarDocumento(const std::string& titulo) override {
        titulos.push_back(titulo);
        textos.clear();
        figuras.clear();
    }
    void TerminarDocumento() override { ++terminados; }
    void AbandonarDocumento() override { ++abandonados; }
    int ResolucaoHorizontal() override { return resolucaoX; }
    int ResolucaoVertical() override { return resolucaoY; }
    void DefinirFonte(const driver::FonteImpressao& nova) override { fonte = nova; }
    void DesenharTexto(int x, int y, const std::string& texto) override {
        textos.push_back({x, y, texto, fonte});
    }
    void DesenharFigura(int x, int y, const QImage& figura) override {
        figuras.push_back({x, y, figura.size()});
    }

    int resolucaoX = 600;
    int resolucaoY = 600;
    std::vector<std::string> titulos;  // every document begun
    int terminados = 0;
    int abandonados = 0;
    std::vector<TextoDesenhado> textos;  // of the last document
    struct FiguraDesenhada {
        int x, y;
        QSize tamanho;
    };
    std::vector<FiguraDesenhada> figuras;  // of the last document

  private:
    driver::FonteImpressao fonte;
    int selecionada = -2;  // -2: follow the default printer
};

// For the lifetime of the object, the run prints on an in-memory surface whose only printer,
// "PDF", is the default.
class ImpressoraPdfInstalada {
  public:
    ImpressoraPdfInstalada() {
        superficie.impressoras = {"PDF"};
        superficie.padrao = 0;
        driver::DefinirSuperficieImpressao(&superficie);
    }
    ~ImpressoraPdfInstalada() { driver::DefinirSuperficieImpressao(nullptr); }
    ImpressoraPdfInstalada(const ImpressoraPdfInstalada&) = delete;
    ImpressoraPdfInstalada& operator=(const ImpressoraPdfInstalada&) = delete;

    PrintingSurfaceFake superficie;
};

}  // namespace emitdav::testes
