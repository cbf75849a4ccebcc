#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/pasta_temporaria.h"

namespace emitdav::testes {

// Watches a file while a program runs: every distinct non-empty content it takes is recorded in
// order, so a test sees a setting that a run changes and puts back.
class ObservadorArquivo {
  public:
    explicit ObservadorArquivo(std::string caminho)
        : caminho(std::move(caminho)), observador([this] { Observar(); }) {}
    ~ObservadorArquivo() { Parar(); }

    // Stops watching and returns the contents seen, oldest first.
    std::vector<std::string> Parar() {
        if (observador.joinable()) {
            parar = true;
            observador.join();
            Ler();
        }
        return conteudos;
    }

  private:
    void Ler() {
        const std::string conteudo = LerTudo(caminho);
        if (!conteudo.empty() && (conteudos.empty() || conteudos.back() != conteudo)) {
            conteudos.push_back(conteudo);
        }
    }
    void Observar() {
        while (!parar) {
            Ler();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string caminho;
    std::vector<std::string> conteudos;
    std::atomic<bool> parar = false;
    std::thread observador;
};

}  // namespace emitdav::testes
