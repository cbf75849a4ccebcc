#pragma once

#include <string>

namespace emitdav::data {

// Where the driver's messages go: a modal box with one OK button on a display (the driver's
// MessageBoxQt), standard error when the program runs headless.
class MessageBox {
  public:
    virtual ~MessageBox() = default;
    // Shows `texto` (UTF-8; lines separated by CR alone) and returns once it is confirmed.
    virtual void Show(const std::string& texto) = 0;
};

// Installs the message box of the run; not owned. nullptr restores the console one.
void DefinirMessageBox(MessageBox* caixa);

// Shows a message through the installed box.
void MostrarMensagem(const std::string& texto);

// A message's text with its line breaks (CR, or CR LF in texts that carry a statement) as LF,
// the line break of the console and of Qt.
std::string QuebrasDeLinhaLF(const std::string& texto);

// The console box: writes each message to standard error, each CR as a line break, and counts
// it as confirmed.
MessageBox& MessageBoxConsole();

}  // namespace emitdav::data
