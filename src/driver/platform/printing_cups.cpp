#include "driver/platform/printing_cups.h"

#include <cups/cups.h>
#include <cups/pwg.h>
#include <dlfcn.h>

#include <QByteArray>
#include <cmath>
#include <mutex>
#include <optional>

#include "data/windows1252.h"
#include "driver/platform/impressora_pdf.h"

namespace emitdav::driver {
namespace {

constexpr int kResolucaoSemInformacao = 300;

// libcups and what it brings (Avahi among others) are loaded only when a run prints through CUPS:
// a run on folder printers never needs them.
struct BibliotecaCups {
    decltype(&::cupsEnumDests) EnumDests;
    decltype(&::cupsCopyDest) CopyDest;
    decltype(&::cupsFreeDests) FreeDests;
    decltype(&::cupsGetOption) GetOption;
    decltype(&::cupsLastErrorString) LastErrorString;
    decltype(&::cupsSetDests2) SetDests2;
    decltype(&::cupsCopyDestInfo) CopyDestInfo;
    decltype(&::cupsFreeDestInfo) FreeDestInfo;
    decltype(&::cupsFindDestDefault) FindDestDefault;
    decltype(&::cupsCreateJob) CreateJob;
    decltype(&::cupsStartDocument) StartDocument;
    decltype(&::cupsWriteRequestData) WriteRequestData;
    decltype(&::cupsFinishDocument) FinishDocument;
    decltype(&::cupsCancelJob2) CancelJob2;
    decltype(&::cupsServer) Server;
    decltype(&::cupsEncryption) Encryption;
    decltype(&::httpConnect2) Connect2;
    decltype(&::httpClose) Close;
    decltype(&::ippPort) Port;
    decltype(&::ippGetValueTag) GetValueTag;
    decltype(&::ippGetResolution) GetResolution;
    decltype(&::ippGetString) GetString;
    decltype(&::pwgMediaForPWG) MediaForPWG;
};

constexpr char kArquivoCups[] = "libcups.so.2";

template <typename Funcao>
void Resolver(void* biblioteca, const char* nome, Funcao& funcao) {
    funcao = reinterpret_cast<Funcao>(::dlsym(biblioteca, nome));
    if (!funcao) {
        throw ErroImpressora(std::string("The print system library has no entry point ") + nome);
    }
}

// Loaded on first use and kept for the whole run.
const BibliotecaCups& Cups() {
    static const BibliotecaCups cups = [] {
        void* biblioteca = ::dlopen(kArquivoCups, RTLD_NOW | RTLD_LOCAL);
        if (!biblioteca) {
            throw ErroImpressora("Unable to load the print system library: " +
                                 std::string(::dlerror()));
        }
        BibliotecaCups c{};
        Resolver(biblioteca, "cupsEnumDests", c.EnumDests);
        Resolver(biblioteca, "cupsCopyDest", c.CopyDest);
        Resolver(biblioteca, "cupsFreeDests", c.FreeDests);
        Resolver(biblioteca, "cupsGetOption", c.GetOption);
        Resolver(biblioteca, "cupsLastErrorString", c.LastErrorString);
        Resolver(biblioteca, "cupsSetDests2", c.SetDests2);
        Resolver(biblioteca, "cupsCopyDestInfo", c.CopyDestInfo);
        Resolver(biblioteca, "cupsFreeDestInfo", c.FreeDestInfo);
        Resolver(biblioteca, "cupsFindDestDefault", c.FindDestDefault);
        Resolver(biblioteca, "cupsCreateJob", c.CreateJob);
        Resolver(biblioteca, "cupsStartDocument", c.StartDocument);
        Resolver(biblioteca, "cupsWriteRequestData", c.WriteRequestData);
        Resolver(biblioteca, "cupsFinishDocument", c.FinishDocument);
        Resolver(biblioteca, "cupsCancelJob2", c.CancelJob2);
        Resolver(biblioteca, "cupsServer", c.Server);
        Resolver(biblioteca, "cupsEncryption", c.Encryption);
        Resolver(biblioteca, "httpConnect2", c.Connect2);
        Resolver(biblioteca, "httpClose", c.Close);
        Resolver(biblioteca, "ippPort", c.Port);
        Resolver(biblioteca, "ippGetValueTag", c.GetValueTag);
        Resolver(biblioteca, "ippGetResolution", c.GetResolution);
        Resolver(biblioteca, "ippGetString", c.GetString);
        Resolver(biblioteca, "pwgMediaForPWG", c.MediaForPWG);
        return c;
    }();
    return cups;
}

// The server's destinations, fetched once per use so that a change made meanwhile (a new default,
// a queue added or removed) is seen. Instances of a printer are not printers of their own.
// Printers that are not installed are left out: cupsGetDests2 would also browse the network for
// them (DNS-SD through Avahi) for up to a quarter of a second at every look, and a run looks ten
// times.
class Destinos {
  public:
    Destinos() {
        Cups().EnumDests(CUPS_DEST_FLAGS_NONE, 0, nullptr, 0, CUPS_PRINTER_DISCOVERED, Guardar,
                         this);
    }
    ~Destinos() { Cups().FreeDests(total, destinos); }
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

  private:
    // Keeps a copy of each destination in name order, as cupsGetDests2 gives them.
    static int Guardar(void* dados, unsigned sinais, cups_dest_t* destino) {
        auto& lista = *static_cast<Destinos*>(dados);
        if (!(sinais & CUPS_DEST_FLAGS_REMOVED)) {
            lista.total = Cups().CopyDest(destino, lista.total, &lista.destinos);
        }
        return 1;
    }
};

std::string Opcao(const cups_dest_t* destino, const char* nome) {
    const char* valor = Cups().GetOption(nome, destino->num_options, destino->options);
    return valor ? valor : "";
}

std::string ErroCups() {
    const char* erro = Cups().LastErrorString();
    return erro ? erro : "unknown CUPS error";
}

// Cancels job `numero` of `impressora` over a connection of its own: the run's default connection
// may be in the middle of the job's document, and another thread (a run ended by a signal) has
// none yet. Failures are ignored: the server then drops a job without its whole document once
// its time for the next operation runs out.
void CancelarNoServidor(const BibliotecaCups& cups, const std::string& impressora,
                        int numero) noexcept {
    constexpr int kMilissegundosParaConectar = 5000;
    http_t* conexao = cups.Connect2(cups.Server(), cups.Port(), nullptr, AF_UNSPEC,
                                    cups.Encryption(), 1, kMilissegundosParaConectar, nullptr);
    if (conexao) {
        cups.CancelJob2(conexao, impressora.c_str(), numero, 0);
        cups.Close(conexao);
    }
}

// The job whose document is on its way to the server, if any. Never destroyed: the thread of a
// run ended by a signal may look at it while the process exits.
struct TrabalhoEmEnvio {
    std::mutex trava;
    std::string impressora;
    int numero = 0;
};

TrabalhoEmEnvio& EmEnvio() {
    static auto* emEnvio = new TrabalhoEmEnvio;
    return *emEnvio;
}

}  // namespace

TrabalhoCups::TrabalhoCups(const std::string& impressora, const std::string& titulo)
    : impressora(impressora) {
    const BibliotecaCups& cups = Cups();
    numero = cups.CreateJob(CUPS_HTTP_DEFAULT, impressora.c_str(), titulo.c_str(), 0, nullptr);
    if (numero == 0) {
        throw ErroImpressora("Cannot print on '" + impressora + "': " + ErroCups());
    }
    {
        TrabalhoEmEnvio& emEnvio = EmEnvio();
        const std::lock_guard guarda(emEnvio.trava);
        emEnvio.impressora = impressora;
        emEnvio.numero = numero;
    }
    if (cups.StartDocument(CUPS_HTTP_DEFAULT, impressora.c_str(), numero, titulo.c_str(),
                           CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        Falhar(true);
    }
}

TrabalhoCups::~TrabalhoCups() {
    if (!concluido) {
        Abandonar(true);
    }
}

void TrabalhoCups::Escrever(const char* dados, std::size_t tamanho) {
    if (Cups().WriteRequestData(CUPS_HTTP_DEFAULT, dados, tamanho) != HTTP_STATUS_CONTINUE) {
        Falhar(true);
    }
}

void TrabalhoCups::Concluir() {
    if (Cups().FinishDocument(CUPS_HTTP_DEFAULT, impressora.c_str()) >
        IPP_STATUS_OK_EVENTS_COMPLETE) {
        Falhar(false);
    }
    concluido = true;
    Esquecer();
}

void TrabalhoCups::Falhar(bool documentoAberto) {
    const std::string motivo = ErroCups();
    Abandonar(documentoAberto);
    throw ErroImpressora("Cannot print on '" + impressora + "': " + motivo);
}

void TrabalhoCups::Abandonar(bool documentoAberto) noexcept {
    // Cancelled before the document is closed, so that no part of it is ever printed.
    CancelarNoServidor(Cups(), impressora, numero);
    if (documentoAberto) {
        Cups().FinishDocument(CUPS_HTTP_DEFAULT, impressora.c_str());
    }
    concluido = true;
    Esquecer();
}

void TrabalhoCups::Esquecer() noexcept {
    TrabalhoEmEnvio& emEnvio = EmEnvio();
    const std::lock_guard guarda(emEnvio.trava);
    if (emEnvio.numero == numero && emEnvio.impressora == impressora) {
        emEnvio.numero = 0;
    }
}

void CancelarTrabalhoCupsEmEnvio() noexcept {
    TrabalhoEmEnvio& emEnvio = EmEnvio();
    const std::lock_guard guarda(emEnvio.trava);
    if (emEnvio.numero != 0) {
        CancelarNoServidor(Cups(), emEnvio.impressora, emEnvio.numero);
        emEnvio.numero = 0;
    }
}

namespace {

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
        if (Cups().SetDests2(CUPS_HTTP_DEFAULT, destinos.total, destinos.destinos) != 0) {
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
        cups_dinfo_t* informacao = Cups().CopyDestInfo(CUPS_HTTP_DEFAULT, destino);
        const auto [x, y] = Resolucao(destino, informacao);
        dispositivo.ResolucaoX = x;
        dispositivo.ResolucaoY = y;
        const auto [largura, altura] = Midia(destino, informacao);
        dispositivo.LarguraMm = largura;
        dispositivo.AlturaMm = altura;
        Cups().FreeDestInfo(informacao);
        return dispositivo;
    }

    void Entregar(const DispositivoPdf& dispositivo, const std::string& titulo,
                  const QByteArray& pdf) override {
        TrabalhoCups trabalho(data::Cp1252ToUtf8(dispositivo.Impressora),
                              data::Cp1252ToUtf8(titulo));
        trabalho.Escrever(pdf.constData(), std::size_t(pdf.size()));
        trabalho.Concluir();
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
        ipp_attribute_t* atributo = informacao
                                        ? Cups().FindDestDefault(CUPS_HTTP_DEFAULT, destino,
                                                                 informacao, "printer-resolution")
                                        : nullptr;
        if (atributo && Cups().GetValueTag(atributo) == IPP_TAG_RESOLUTION) {
            int y = 0;
            ipp_res_t unidade = IPP_RES_PER_INCH;
            const int x = Cups().GetResolution(atributo, 0, &y, &unidade);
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
            informacao ? Cups().FindDestDefault(CUPS_HTTP_DEFAULT, destino, informacao, "media")
                       : nullptr;
        const char* nome = atributo ? Cups().GetString(atributo, 0, nullptr) : nullptr;
        const pwg_media_t* midia = nome ? Cups().MediaForPWG(nome) : nullptr;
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
