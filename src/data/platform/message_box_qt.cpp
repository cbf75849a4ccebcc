/*
 * Shows each message in a modal Qt box with no icon and a single OK button. The box is titled with
 * the application name and parented to the active window, and exec blocks until the user closes
 * it.
 */
#include <QApplication>
#include <QMessageBox>

#include "data/mensagens.h"

namespace emitdav::data {
namespace {

class MessageBoxQtImpl final : public MessageBox {
  public:
    void Show(const std::string& texto) override {
        const QString linhas = QString::fromStdString(QuebrasDeLinhaLF(texto));
        QMessageBox caixa(QMessageBox::NoIcon, QApplication::applicationName(), linhas,
                          QMessageBox::Ok, QApplication::activeWindow());
        caixa.exec();
    }
};

}  // namespace

MessageBox& MessageBoxQt() {
    static MessageBoxQtImpl caixa;
    return caixa;
}

}  // namespace emitdav::data
