#include "driver/platform/printing_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "data/windows1252.h"
#include "driver/platform/impressora_pdf.h"

namespace emitdav::driver {
namespace {

namespace fs = std::filesystem;

constexpr int kResolucaoPadrao = 600;

std::string LerTexto(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    // A name or number written by hand usually ends with a line break.
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) {
        texto.pop_back();
    }
    return texto;
}

std::optional<int> Numero(std::string_view texto) {
    int valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc() || fim != texto.data() + texto.size() || valor <= 0) {
        return std::nullopt;
    }
    return valor;
}

// The number of a document file named like "0012.pdf", or nothing for any other name.
std::optional<int> NumeroDocumento(const std::string& nome) {
    if (nome.size() <= 4 || !nome.ends_with(".pdf")) {
        return std::nullopt;
    }
    return Numero(std::string_view(nome).substr(0, nome.size() - 4));
}

std::string Motivo(int erro) {
    return std::strerror(erro);
}

// A file written aside in `pasta` and given its name only once it is complete, so that nobody
// ever sees half of it. A new file is unnamed until then (O_TMPFILE, where the file system has
// it), which leaves nothing behind even when the process is killed; a replacement, and a new file
// elsewhere, has a hidden temporary name that goes away with the object.
class ArquivoAParte {
  public:
    enum class Destino { Novo, Substituto };

    ArquivoAParte(const fs::path& pasta, Destino destino) : pasta(pasta) {
        if (destino == Destino::Novo) {
            descritor = ::open(pasta.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            if (descritor >= 0) {
                return;
            }
        }
        std::string modelo = (pasta / ".emitdav-XXXXXX").string();
        descritor = ::mkostemp(modelo.data(), O_CLOEXEC);
        if (descritor < 0) {
            throw ErroImpressora("Cannot write in '" + pasta.string() + "': " + Motivo(errno));
        }
        ::fchmod(descritor, 0644);
        temporario = modelo;
    }
    ~ArquivoAParte() {
        if (descritor >= 0) {
            ::close(descritor);
        }
        if (!temporario.empty()) {
            ::unlink(temporario.c_str());
        }
    }
    ArquivoAParte(const ArquivoAParte&) = delete;
    ArquivoAParte& operator=(const ArquivoAParte&) = delete;

    // Throws ErroImpressora naming the folder and the system's reason.
    void Gravar(const char* dados, std::size_t tamanho) {
        while (tamanho > 0) {
            const ssize_t escrito = ::write(descritor, dados, tamanho);
            if (escrito < 0 && errno == EINTR) {
                continue;
            }
            if (escrito <= 0) {
                Falhar(escrito < 0 ? errno : ENOSPC);
            }
            dados += escrito;
            tamanho -= static_cast<std::size_t>(escrito);
        }
    }

    // Gives the complete file the name `caminho` unless a file of that name exists (false,
    // nothing changed); throws ErroImpressora for any other failure.
    bool Nomear(const fs::path& caminho) {
        const int resultado =
            temporario.empty()
                ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(descritor)).c_str(),
                           AT_FDCWD, caminho.c_str(), AT_SYMLINK_FOLLOW)
                : ::link(temporario.c_str(), caminho.c_str());
        if (resultado == 0) {
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        throw ErroImpressora("Cannot create '" + caminho.string() + "': " + Motivo(errno));
    }

    // The complete file replaces `caminho` in one step. Throws ErroImpressora.
    void Substituir(const fs::path& caminho) {
        const int arquivo = std::exchange(descritor, -1);
        if (::close(arquivo) != 0) {
            Falhar(errno);
        }
        if (::rename(temporario.c_str(), caminho.c_str()) != 0) {
            throw ErroImpressora("Cannot write '" + caminho.string() + "': " + Motivo(errno));
        }
        temporario.clear();
    }

  private:
    [[noreturn]] void Falhar(int erro) const {
        throw ErroImpressora("Cannot write in '" + pasta.string() + "': " + Motivo(erro));
    }

    fs::path pasta;
    int descritor = -1;
    std::string temporario;  // empty for an unnamed file
};

class ImpressorasPasta final : public ImpressoraPdf {
  public:
    explicit ImpressorasPasta(const std::string& pasta) : pasta(pasta) {}

    std::vector<std::string> Impressoras() override {
        std::vector<std::string> nomes;
        for (const std::string& nome : NomesEmDisco()) {
            nomes.push_back(data::Utf8ToCp1252(nome));
        }
        return nomes;
    }

    void SelecionarPadrao() override { selecionada.reset(); }

    void SelecionarImpressora(int indice) override { selecionada = indice; }

    int IndiceAtual() override {
        const std::vector<std::string> nomes = NomesEmDisco();
        if (selecionada) {
            return *selecionada >= 0 && std::size_t(*selecionada) < nomes.size() ? *selecionada
                                                                                 : -1;
        }
        const std::string padrao = LerTexto(pasta / "default");
        const auto achada = std::find(nomes.begin(), nomes.end(), padrao);
        return achada == nomes.end() || padrao.empty() ? -1 : int(achada - nomes.begin());
    }

    NomesImpressora Nomes(int indice) override {
        const std::string nome = NomeEmDisco(indice);
        return {data::Utf8ToCp1252(nome), "PDF", data::Utf8ToCp1252((pasta / nome).string())};
    }

    void DefinirPadraoUsuario(const std::string& dispositivo) override {
        const std::string nome = data::Cp1252ToUtf8(dispositivo);
        const std::vector<std::string> nomes = NomesEmDisco();
        if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end()) {
            throw ErroImpressora("Printer '" + nome + "' is not installed");
        }
        // Written aside and renamed, so that a reader never sees half a name; each run writes
        // its own file aside, as two runs may change the default at the same moment.
        const std::string conteudo = nome + '\n';
        ArquivoAParte padrao(pasta, ArquivoAParte::Destino::Substituto);
        padrao.Gravar(conteudo.data(), conteudo.size());
        padrao.Substituir(pasta / "default");
    }

  protected:
    DispositivoPdf DispositivoAtual() override {
        const int indice = IndiceAtual();
        if (indice < 0) {
            throw ErroImpressora("There is no default printer");
        }
        const std::string nome = NomeEmDisco(indice);
        DispositivoPdf dispositivo;
        dispositivo.Impressora = data::Utf8ToCp1252(nome);
        dispositivo.ResolucaoX = dispositivo.ResolucaoY = kResolucaoPadrao;
        const fs::path arquivoDpi = pasta / nome / "dpi";
        if (fs::exists(arquivoDpi)) {
            const std::string texto = LerTexto(arquivoDpi);
            const std::size_t x = texto.find('x');
            const std::optional<int> horizontal = Numero(std::string_view(texto).substr(0, x));
            const std::optional<int> vertical =
                x == std::string::npos ? horizontal : Numero(std::string_view(texto).substr(x + 1));
            if (!horizontal || !vertical) {
                throw ErroImpressora("Invalid resolution '" + texto + "' in '" +
                                     arquivoDpi.string() + "'");
            }
            dispositivo.ResolucaoX = *horizontal;
            dispositivo.ResolucaoY = *vertical;
        }
        return dispositivo;
    }

    void Entregar(const DispositivoPdf& dispositivo, const std::string&,
                  const QByteArray& pdf) override {
        const fs::path destino = pasta / data::Cp1252ToUtf8(dispositivo.Impressora);
        int numero = 0;
        std::error_code erro;
        for (const fs::directory_entry& entrada : fs::directory_iterator(destino, erro)) {
            numero = std::max(numero, NumeroDocumento(entrada.path().filename()).value_or(0));
        }
        // The page is written whole before it gets a number: a page that fails (a full disk)
        // leaves nothing that could pass for a printed one. Another run may print on the same
        // printer at the same moment: a number already taken moves on to the next.
        ArquivoAParte pagina(destino, ArquivoAParte::Destino::Novo);
        pagina.Gravar(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        for (;;) {
            char nome[32];
            std::snprintf(nome, sizeof nome, "%04d.pdf", ++numero);
            if (pagina.Nomear(destino / nome)) {
                return;
            }
        }
    }

  private:
    // The printers' folder names as they are on disk, in name order.
    std::vector<std::string> NomesEmDisco() const {
        std::vector<std::string> nomes;
        std::error_code erro;
        for (const fs::directory_entry& entrada : fs::directory_iterator(pasta, erro)) {
            std::string nome = entrada.path().filename();
            if (entrada.is_directory(erro) && !nome.starts_with('.')) {
                nomes.push_back(std::move(nome));
            }
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    std::string NomeEmDisco(int indice) const {
        const std::vector<std::string> nomes = NomesEmDisco();
        if (indice < 0 || std::size_t(indice) >= nomes.size()) {
            throw ErroImpressora("Printer index " + std::to_string(indice) + " is out of range");
        }
        return nomes[indice];
    }

    fs::path pasta;
    std::optional<int> selecionada;  // nothing: follow the default printer
};

}  // namespace

std::unique_ptr<PrintingSurface> CriarImpressorasPasta(const std::string& pasta) {
    return std::make_unique<ImpressorasPasta>(pasta);
}

}  // namespace emitdav::driver
