/*
 * Runs a private cupsd for one test. The constructor creates a folder tree inside a temporary
 * folder and writes cupsd.conf and cups-files.conf with every path inside that tree. It then
 * starts cupsd in the foreground and polls `lpstat -r` until the scheduler reports that it is
 * running. Every client command goes through Comando with the same environment, so each one talks
 * only to this server's socket. Queues use a generated PPD and a file: device, and
 * EsperarTrabalhos polls `lpstat -o` before checking the output file. The destructor stops cupsd
 * with SIGTERM and uses SIGKILL after 10 seconds.
 */
#include "support/servidor_cups.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/processo.h"

namespace emitdav::testes {
namespace {

using namespace std::chrono_literals;

// A minimal PDF printer: pdftopdf turns the job into CUPS' PDF, and gziptoany hands it on
// unchanged. A queue without any filter (a raw queue) never writes to a file device.
std::string Ppd(const std::string& resolucao) {
    // Page sizes are in points: A4 is 595 by 842 and Letter is 612 by 792, with the full page
    // imageable.
    std::string ppd =
        "*PPD-Adobe: \"4.3\"\n"
        "*FormatVersion: \"4.3\"\n"
        "*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n"
        "*PCFileName: \"EMITTEST.PPD\"\n"
        "*Manufacturer: \"Teste\"\n"
        "*Product: \"(Teste PDF)\"\n"
        "*ModelName: \"Teste PDF\"\n"
        "*ShortNickName: \"Teste PDF\"\n"
        "*NickName: \"Teste PDF\"\n"
        "*PSVersion: \"(3010.000) 0\"\n"
        "*LanguageLevel: \"3\"\n"
        "*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n"
        "*cupsVersion: 2.4\n"
        "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 gziptoany\"\n"
        "*OpenUI *PageSize/Media Size: PickOne\n"
        "*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n"
        "*OrderDependency: 10 AnySetup *PageRegion\n"
        "*DefaultPageRegion: A4\n"
        "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        "*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n"
        "*ImageableArea A4/A4: \"0 0 595 842\"\n"
        "*ImageableArea Letter/Letter: \"0 0 612 792\"\n"
        "*DefaultPaperDimension: A4\n"
        "*PaperDimension A4/A4: \"595 842\"\n"
        "*PaperDimension Letter/Letter: \"612 792\"\n";
    // For example, "600dpi" appends `*DefaultResolution: 600dpi` and a single `*Resolution
    // 600dpi/600dpi` choice. An empty `resolucao` leaves out the Resolution option entirely.
    if (!resolucao.empty()) {
        ppd +=
            "*OpenUI *Resolution/Resolution: PickOne\n"
            "*OrderDependency: 10 AnySetup *Resolution\n"
            "*DefaultResolution: " +
            resolucao + "\n*Resolution " + resolucao + "/" + resolucao +
            ": \"\"\n*CloseUI: *Resolution\n";
    }
    return ppd;
}

}  // namespace

ServidorCups::ServidorCups() {
    // Every path below is `raiz` joined directly to a relative name, so `raiz` is expected to end
    // with a separator.
    const std::string raiz = pasta.Caminho();
    // The filters run as lp and must reach the spool below this folder.
    ::chmod(raiz.c_str(), 0755);
    // The "saida" folder receives queue output, while "home" and "cliente" serve as the client's
    // HOME and CUPS_SERVERROOT.
    for (const char* sub :
         {"etc", "spool/tmp", "cache", "state", "log", "saida", "home", "cliente"}) {
        std::filesystem::create_directories(raiz + sub);
    }
    // User, Group and SystemGroup are written only when running as root. Otherwise cupsd runs as
    // the test's own user.
    const bool root = ::geteuid() == 0;
    // cupsd listens only on the socket path. With no Deny line, the default policy lets lpadmin
    // work without any login.
    pasta.Escrever(
        "etc/cupsd.conf",
        "Listen " + raiz +
            "cups.sock\n"
            "LogLevel warn\n"
            "WebInterface No\n"
            "Browsing No\n"
            "DefaultShared No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    pasta.Escrever("etc/cups-files.conf",
                   std::string(root ? "User lp\nGroup lp\nSystemGroup root\n" : "") +
                       "ServerRoot " + raiz + "etc\n" + "RequestRoot " + raiz + "spool\n" +
                       "TempDir " + raiz + "spool/tmp\n" + "CacheDir " + raiz + "cache\n" +
                       "StateDir " + raiz + "state\n" + "ErrorLog " + raiz + "log/error_log\n" +
                       "AccessLog " + raiz + "log/access_log\n" + "PageLog " + raiz +
                       "log/page_log\n" + "FileDevice Yes\n");
    // Empty values make Executar remove LPDEST and PRINTER, so the tester's own default
    // destination cannot affect PadraoCliente.
    ambiente = {{"CUPS_SERVER", raiz + "cups.sock"},
                {"CUPS_SERVERROOT", raiz + "cliente"},
                {"HOME", raiz + "home"},
                {"LPDEST", ""},
                {"PRINTER", ""}};

    // The -f option keeps cupsd in the foreground, so this pid is cupsd itself and can be
    // signalled and reaped.
    cupsd = ::fork();
    if (cupsd == 0) {
        const int log = ::open((raiz + "log/cupsd.out").c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(log, 1);
        ::dup2(log, 2);
        const std::string conf = raiz + "etc/cupsd.conf";
        const std::string arquivos = raiz + "etc/cups-files.conf";
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", arquivos.c_str(),
                nullptr);
        ::_exit(127);
    }
    // The scheduler is polled every 50 ms for up to 20 seconds.
    const auto prazo = std::chrono::steady_clock::now() + 20s;
    // lpstat -r succeeds either way; only its words tell.
    while (Executar("/usr/bin/lpstat", {"-r"}, raiz, ambiente).saida != "scheduler is running\n") {
        int status = 0;
        // A child that has already exited is reaped here. The error text carries both cupsd.out
        // and error_log.
        if (::waitpid(cupsd, &status, WNOHANG) == cupsd ||
            std::chrono::steady_clock::now() > prazo) {
            cupsd = -1;
            throw std::runtime_error("cupsd did not start: " + LerTudo(raiz + "log/cupsd.out") +
                                     LerTudo(raiz + "log/error_log"));
        }
        std::this_thread::sleep_for(50ms);
    }
}

// A cupsd value of -1 covers both a server that never started and one that has already been
// reaped.
ServidorCups::~ServidorCups() {
    if (cupsd <= 0) {
        return;
    }
    ::kill(cupsd, SIGTERM);
    const auto prazo = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    // The server is polled every 20 ms for 10 seconds; after that it gets SIGKILL and a blocking
    // wait.
    while (::waitpid(cupsd, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > prazo) {
            ::kill(cupsd, SIGKILL);
            ::waitpid(cupsd, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Runs the command with the temporary folder as its working directory and with this server's
// environment, and returns standard output. A non-zero status throws only when exigirSucesso is
// set.
std::string ServidorCups::Comando(const std::string& programa,
                                  const std::vector<std::string>& argumentos,
                                  bool exigirSucesso) const {
    const ResultadoProcesso resultado = Executar(programa, argumentos, pasta.Caminho(), ambiente);
    if (exigirSucesso && resultado.status != 0) {
        throw std::runtime_error(programa + " failed: " + resultado.erros);
    }
    return resultado.saida;
}

void ServidorCups::AdicionarFila(const std::string& nome, const std::string& resolucao) {
    const std::string ppd = pasta.Escrever("ppd/" + nome + ".ppd", Ppd(resolucao));
    Comando("/usr/sbin/lpadmin",
            {"-p", nome, "-E", "-v", "file://" + ArquivoSaida(nome), "-P", ppd});
}

void ServidorCups::DefinirPadraoServidor(const std::string& nome) {
    Comando("/usr/sbin/lpadmin", {"-d", nome});
}

std::string ServidorCups::PadraoCliente() const {
    // lpstat's status is ignored here, because "no system default destination" is a normal answer.
    const std::string saida = Comando("/usr/bin/lpstat", {"-d"}, false);
    const std::string marca = "destination: ";
    // "system default destination: Fila\n" gives "Fila". "no system default destination\n" has no
    // colon, so the result is "".
    const std::size_t inicio = saida.find(marca);
    if (inicio == std::string::npos) {
        return {};
    }
    const std::size_t fim = saida.find('\n', inicio);
    // Without a newline, fim is npos, and substr takes the rest of the text.
    return saida.substr(inicio + marca.size(), fim - inicio - marca.size());
}

std::string ServidorCups::ArquivoSaida(const std::string& fila) const {
    // A device URI takes only plain characters.
    std::string nome = fila;
    // For example, "Fila 1/é" becomes "Fila_1___", because é is two bytes in UTF-8. The 0x80 check
    // also catches bytes that a locale's isalnum accepts. Names that differ only in such
    // characters share one file.
    for (char& c : nome) {
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            c = '_';
        }
    }
    return pasta.Caminho() + "saida/" + nome + ".pdf";
}

bool ServidorCups::EsperarTrabalhos(const std::string& fila) const {
    const auto prazo = std::chrono::steady_clock::now() + 30s;
    // The lpstat -o command lists pending jobs, so empty output means none are left.
    while (!Comando("/usr/bin/lpstat", {"-o"}, false).empty()) {
        if (std::chrono::steady_clock::now() > prazo) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::error_code erro;
    // On failure, file_size reports uintmax_t(-1), which is greater than 0, so the error code has
    // to be checked as well.
    return std::filesystem::file_size(ArquivoSaida(fila), erro) > 0 && !erro;
}

}  // namespace emitdav::testes
