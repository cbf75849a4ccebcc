#include "driver/platform/printing_cups.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <QByteArray>
#include <cmath>
#include <fstream>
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

// "600dpi", "600x300dpi" or the same in dots per centimetre, as PPD and IPP write resolutions.
std::optional<std::pair<int, int>> LerResolucao(const std::string& texto) {
    int x = 0, y = 0;
    char unidade[8] = {};
    if (std::sscanf(texto.c_str(), "%dx%d%7s", &x, &y, unidade) != 3) {
        if (std::sscanf(texto.c_str(), "%d%7s", &x, unidade) != 2) {
            return std::nullopt;
        }
        y = x;
    }
    const std::string_view u = unidade;
    if (x <= 0 || y <= 0 || (u != "dpi" && u != "dpcm")) {
        return std::nullopt;
    }
    if (u == "dpcm") {
        x = int(std::lround(x * 2.54));
        y = int(std::lround(y * 2.54));
    }
    return std::pair{x, y};
}

// DefaultResolution of the queue's PPD, when it has one. CUPS calls its PPD interface deprecated,
// but a driver's PPD is still where a classic queue states its resolution.
std::optional<std::pair<int, int>> ResolucaoPpd(const char* impressora) {
    char arquivo[1024] = "";
    time_t modificado = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const http_status_t status =
        cupsGetPPD3(CUPS_HTTP_DEFAULT, impressora, &modificado, arquivo, sizeof arquivo);
#pragma GCC diagnostic pop
    if (status != HTTP_STATUS_OK) {
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> resolucao;
    std::ifstream ppd(arquivo);
    for (std::string linha; std::getline(ppd, linha);) {
        constexpr std::string_view kChave = "*DefaultResolution:";
        if (linha.starts_with(kChave)) {
            const std::size_t inicio = linha.find_first_not_of(" \t", kChave.size());
            resolucao = LerResolucao(inicio == std::string::npos ? "" : linha.substr(inicio));
            break;
        }
    }
    ::unlink(arquivo);
    return resolucao;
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
        cups_size_t midia{};
        if (informacao &&
            cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, destino, informacao, 0, &midia) &&
            midia.width > 0 && midia.length > 0) {
            dispositivo.LarguraMm = midia.width / 100.0;
            dispositivo.AlturaMm = midia.length / 100.0;
        }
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
        if (!enviado || fim > IPP_STATUS_OK_CONFLICTING) {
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

    // The queue's PPD, else the printer's IPP default, else a resolution every printer manages.
    static std::pair<int, int> Resolucao(cups_dest_t* destino, cups_dinfo_t* informacao) {
        if (const auto ppd = ResolucaoPpd(destino->name)) {
            return *ppd;
        }
        ipp_attribute_t* atributo =
            informacao
                ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, destino, informacao, "printer-resolution")
                : nullptr;
        if (atributo && ippGetValueTag(atributo) == IPP_TAG_RESOLUTION) {
            int y = 0;
            ipp_res_t unidade = IPP_RES_PER_INCH;
            const int x = ippGetResolution(atributo, 0, &y, &unidade);
            const std::string texto = std::to_string(x) + "x" + std::to_string(y) +
                                      (unidade == IPP_RES_PER_CM ? "dpcm" : "dpi");
            if (const auto ipp = LerResolucao(texto)) {
                return *ipp;
            }
        }
        return {kResolucaoSemInformacao, kResolucaoSemInformacao};
    }

    std::optional<int> selecionada;  // nothing: follow the default printer
};

}  // namespace

std::unique_ptr<PrintingSurface> CriarImpressorasCups() {
    return std::make_unique<ImpressorasCups>();
}

}  // namespace emitdav::driver
