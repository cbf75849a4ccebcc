#include "driver/platform/printing_cups.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <QByteArray>
#include <cmath>
#include <optional>

#include "data/windows1252.h"
#include "driver/platform/impressora_pdf.h"

namespace emitdav::driver {
namespace {

constexpr int kResolucaoSemInformacao = 300;

// The server's destinations, fetched once per use so that a change made meanwhile (a new default,
// a queue added or removed) is seen. Instances of a printer are not printers of their own.
class Destinos {
  public:
    Destinos() { total = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos); }
    ~Destinos() { cupsFreeDests(total, destinos); }
    Destinos(const Destinos&) = delete;
    Destinos& operator=(const Destinos&) = delete;

    std::vector<cups_dest_t*> Impressoras() const {
        std::vector<cups_dest_t*> impressoras;
        for (int i = 0; i < total; ++i) {
            if (destinos[i].instance == nullptr) {
                impressoras.push_back(&destinos[i]);
            }
        }
        return impressoras;
    }

    // Index of the default printer in Impressoras(), or -1. A default instance makes its printer
    // the default.
    int IndicePadrao() const {
        const std::vector<cups_dest_t*> impressoras = Impressoras();
        for (int i = 0; i < total; ++i) {
            if (!destinos[i].is_default) {
                continue;
            }
            for (std::size_t j = 0; j < impressoras.size(); ++j) {
                if (std::string_view(impressoras[j]->name) == destinos[i].name) {
                    return int(j);
                }
            }
        }
        return -1;
    }

    cups_dest_t* Impressora(int indice) const {
        const std::vector<cups_dest_t*> impressoras = Impressoras();
        if (indice < 0 || std::size_t(indice) >= impressoras.size()) {
            throw ErroImpressora("Printer index " + std::to_string(indice) + " is out of range");
        }
        return impressoras[indice];
    }

    int total = 0;
    cups_dest_t* destinos = nullptr;
};

std::string Opcao(const cups_dest_t* destino, const char* nome) {
    const char* valor = cupsGetOption(nome, destino->num_options, destino->options);
    return valor ? valor : "";
}

std::string ErroCups() {
    return cupsLastErrorString() ? cupsLastErrorString() : "unknown CUPS error";
}

class ImpressorasCups final : public ImpressoraPdf {
  public:
    std::vector<std::string> Impressoras() override {
        const Destinos destinos;
        std::vector<std::string> nomes;
        for (const cups_dest_t* destino : destinos.Impressoras()) {
            nomes.push_back(data::Utf8ToCp1252(destino->name));
        }
        return nomes;
    }

    void SelecionarPadrao() override { selecionada.reset(); }

    void SelecionarImpressora(int indice) override { selecionada = indice; }

    int IndiceAtual() override { return IndiceAtual(Destinos()); }

    NomesImpressora Nomes(int indice) override {
        const Destinos destinos;
        const cups_dest_t* destino = destinos.Impressora(indice);
        std::string porta = Opcao(destino, "device-uri");
        if (porta.empty()) {
            porta = Opcao(destino, "printer-uri-supported");
        }
        return {data::Utf8ToCp1252(destino->name),
                data::Utf8ToCp1252(Opcao(destino, "printer-make-and-model")),
                data::Utf8ToCp1252(porta)};
    }

    void DefinirPadraoUsuario(const std::string& dispositivo) override {
        Destinos destinos;
        bool achada = false;
        for (int i = 0; i < destinos.total; ++i) {
            cups_dest_t& destino = destinos.destinos[i];
            destino.is_default =
                destino.instance == nullptr && data::Utf8ToCp1252(destino.name) == dispositivo;
            achada = achada || destino.is_default;
        }
        if (!achada) {
            throw ErroImpressora("Printer '" + data::Cp1252ToUtf8(dispositivo) +
                                 "' is not installed");
        }
        if (cupsSetDests2(CUPS_HTTP_DEFAULT, destinos.total, destinos.destinos) != 0) {
            throw ErroImpressora("Cannot set the default printer '" +
                                 data::Cp1252ToUtf8(dispositivo) + "': " + ErroCups());
        }
    }

  protected:
    DispositivoPdf DispositivoAtual() override {
        const Destinos destinos;
        const int indice = IndiceAtual(destinos);
        if (indice < 0) {
            throw ErroImpressora("There is no default printer");
        }
        cups_dest_t* destino = destinos.Impressora(indice);
        DispositivoPdf dispositivo;
        dispositivo.Impressora = data::Utf8ToCp1252(destino->name);
        cups_dinfo_t* informacao = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, destino);
        const auto [x, y] = Resolucao(destino, informacao);
        dispositivo.ResolucaoX = x;
        dispositivo.ResolucaoY = y;
        const auto [largura, altura] = Midia(destino, informacao);
        dispositivo.LarguraMm = largura;
        dispositivo.AlturaMm = altura;
        cupsFreeDestInfo(informacao);
        return dispositivo;
    }

    void Entregar(const DispositivoPdf& dispositivo, const std::string& titulo,
                  const QByteArray& pdf) override {
        const std::string impressora = data::Cp1252ToUtf8(dispositivo.Impressora);
        const std::string nome = data::Cp1252ToUtf8(titulo);
        const int trabalho =
            cupsCreateJob(CUPS_HTTP_DEFAULT, impressora.c_str(), nome.c_str(), 0, nullptr);
        if (trabalho == 0) {
            throw ErroImpressora("Cannot print on '" + impressora + "': " + ErroCups());
        }
        const bool enviado =
            cupsStartDocument(CUPS_HTTP_DEFAULT, impressora.c_str(), trabalho, nome.c_str(),
                              CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), pdf.size()) ==
                HTTP_STATUS_CONTINUE;
        const ipp_status_t fim = cupsFinishDocument(CUPS_HTTP_DEFAULT, impressora.c_str());
        if (!enviado || fim > IPP_STATUS_OK_EVENTS_COMPLETE) {
            const std::string motivo = ErroCups();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, impressora.c_str(), trabalho, 0);
            throw ErroImpressora("Cannot print on '" + impressora + "': " + motivo);
        }
    }

  private:
    int IndiceAtual(const Destinos& destinos) const {
        if (!selecionada) {
            return destinos.IndicePadrao();
        }
        const std::size_t total = destinos.Impressoras().size();
        return *selecionada >= 0 && std::size_t(*selecionada) < total ? *selecionada : -1;
    }

    // The printer's default resolution; for a queue with a PPD, CUPS states the PPD's
    // DefaultResolution here. A printer that states none gets one that every printer manages.
    static std::pair<int, int> Resolucao(cups_dest_t* destino, cups_dinfo_t* informacao) {
        ipp_attribute_t* atributo =
            informacao
                ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, destino, informacao, "printer-resolution")
                : nullptr;
        if (atributo && ippGetValueTag(atributo) == IPP_TAG_RESOLUTION) {
            int y = 0;
            ipp_res_t unidade = IPP_RES_PER_INCH;
            const int x = ippGetResolution(atributo, 0, &y, &unidade);
            if (x > 0 && y > 0) {
                return unidade == IPP_RES_PER_CM
                           ? std::pair{int(std::lround(x * 2.54)), int(std::lround(y * 2.54))}
                           : std::pair{x, y};
            }
        }
        return {kResolucaoSemInformacao, kResolucaoSemInformacao};
    }

    // The printer's default media in millimetres; A4 when it states none that CUPS knows.
    static std::pair<double, double> Midia(cups_dest_t* destino, cups_dinfo_t* informacao) {
        ipp_attribute_t* atributo =
            informacao ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, destino, informacao, "media")
                       : nullptr;
        const char* nome = atributo ? ippGetString(atributo, 0, nullptr) : nullptr;
        const pwg_media_t* midia = nome ? pwgMediaForPWG(nome) : nullptr;
        if (midia && midia->width > 0 && midia->length > 0) {
            return {midia->width / 100.0, midia->length / 100.0};
        }
        return {210, 297};
    }

    std::optional<int> selecionada;  // nothing: follow the default printer
};

}  // namespace

std::unique_ptr<PrintingSurface> CriarImpressorasCups() {
    return std::make_unique<ImpressorasCups>();
}

}  // namespace emitdav::driver
