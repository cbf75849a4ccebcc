// Signals that end the run reach a thread of its own through a pipe: a signal handler may do
// almost nothing, and the main thread, which would otherwise run it, may be blocked in a call
// that a signal does not interrupt (the database client library retries its reads).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "driver/encerramento_sinal.h"
#include "driver/printing_surface.h"

namespace emitdav::driver {
namespace {

constexpr int kSinais[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStatusEncerradoAntes = 1;
constexpr unsigned kSegundosParaDesfazer = 5;

int canal[2] = {-1, -1};
void (*encerrar)() = nullptr;

void AoReceber(int sinal) {
    const int erroAnterior = errno;
    const char byte = static_cast<char>(sinal);
    [[maybe_unused]] const ssize_t escrito = ::write(canal[1], &byte, 1);
    errno = erroAnterior;
}

// The thread that ends the run: it waits for a signal for the whole run and never returns.
void* Aguardar(void*) {
    char byte = 0;
    while (::read(canal[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // A print system that does not answer must not keep the run from ending: it then ends
    // without the default printer put back, still with the status of a run ended early.
    struct sigaction desistir {};
    desistir.sa_handler = [](int) { ::_exit(kStatusEncerradoAntes); };
    sigemptyset(&desistir.sa_mask);
    ::sigaction(SIGALRM, &desistir, nullptr);
    ::alarm(kSegundosParaDesfazer);
    // A job whose document is still on its way would otherwise wait on the print server
    // for minutes.
    CancelarEntregaEmCurso();
    encerrar();
    ::_exit(kStatusEncerradoAntes);
}

}  // namespace

void EncerrarAoReceberSinal(void (*aoEncerrar)()) {
    if (::pipe2(canal, O_CLOEXEC) != 0) {
        return;
    }
    // The thread itself never takes the signals: their handler only wakes it.
    sigset_t sinais;
    sigemptyset(&sinais);
    for (const int sinal : kSinais) {
        sigaddset(&sinais, sinal);
    }
    sigset_t anteriores;
    pthread_sigmask(SIG_BLOCK, &sinais, &anteriores);
    encerrar = aoEncerrar;
    // A plain detached thread: std::thread would keep its state on the heap for as long as the
    // thread runs, which is the whole run, and leak checkers would report it at every exit.
    pthread_attr_t atributos;
    pthread_attr_init(&atributos);
    pthread_attr_setdetachstate(&atributos, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool iniciada = pthread_create(&thread, &atributos, Aguardar, nullptr) == 0;
    pthread_attr_destroy(&atributos);
    pthread_sigmask(SIG_SETMASK, &anteriores, nullptr);
    if (!iniciada) {
        return;  // without the thread the signals keep their usual effect
    }

    struct sigaction acao {};
    acao.sa_handler = AoReceber;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : kSinais) {
        ::sigaction(sinal, &acao, nullptr);
    }
}

}  // namespace emitdav::driver
