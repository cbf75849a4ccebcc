#pragma once

#include <exception>
#include <string>

namespace emitdav::driver {

class TForm1;

// The application's central exception handling: an error that leaves the data module's creation
// or a window event ends here, inside the catch block that caught it. The exception goes to the
// exception reporter that the program carries (console report and log when headless); when the
// reporter passes it on, or the program runs without one, the standard handler below shows it.
// Either way, headless, where nobody would ever close the idle window, the main window is then
// closed, which ends the run.
class TratamentoExcecoes {
  public:
    explicit TratamentoExcecoes(bool semTela) : semTela(semTela) {}

    // The main window to close after a failure, headless, once it has been activated.
    void DefinirJanela(TForm1* janela) { this->janela = janela; }

    void TratarExcecaoCorrente();

    // The standard handler: shows the error's message, then closes the main window when
    // headless.
    void TratarExcecaoAplicacao(const std::exception& erro);
    void TratarExcecaoDesconhecida();

    // Some failure was reported during the run.
    bool FalhaRelatada() const { return falhaRelatada; }

  private:
    void EncerrarSemTela();
    void Relatar(const std::string& mensagem);

    bool semTela;
    TForm1* janela = nullptr;
    bool falhaRelatada = false;
};

}  // namespace emitdav::driver
