#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace emitdav::testes {

// Replaces the file `caminho` by a FIFO: a run that reads it blocks until the test writes.
inline void CriarFifo(const std::string& caminho) {
    std::filesystem::remove(caminho);
    ASSERT_EQ(::mkfifo(caminho.c_str(), 0600), 0);
}

// The write end of a FIFO order file, opened once the run has opened its read end: from then on
// the run waits for the lines the test writes.
class EscritorFifo {
  public:
    explicit EscritorFifo(const std::string& caminho) {
        using namespace std::chrono_literals;
        const auto prazo = std::chrono::steady_clock::now() + 60s;
        while ((descritor = ::open(caminho.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO && std::chrono::steady_clock::now() < prazo) {
            std::this_thread::sleep_for(20ms);
        }
    }
    ~EscritorFifo() { Fechar(); }

    bool Aberto() const { return descritor >= 0; }
    void Escrever(const std::string& texto) const {
        ASSERT_EQ(::write(descritor, texto.data(), texto.size()), ssize_t(texto.size()));
    }
    void Fechar() {
        if (descritor >= 0) {
            ::close(descritor);
            descritor = -1;
        }
    }

  private:
    int descritor = -1;
};

}  // namespace emitdav::testes
