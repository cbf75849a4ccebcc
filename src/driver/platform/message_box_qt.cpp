/*
 * Shows text to the user in a modal Qt message box titled with the application's name, through one
 * MessageBoxQtImpl object that MessageBoxQt hands to every caller.
 */
#include <QApplication>
#include <QMessageBox>

#include "driver/message_box_qt.h"

namespace emitdav::driver {
namespace {

class MessageBoxQtImpl final : public data::MessageBox {
  public:
    void Show(const std::string& texto) override {
        const QString linhas = QString::fromStdString(data::QuebrasDeLinhaLF(texto));
        QMessageBox caixa(QMessageBox::NoIcon, QApplication::applicationName(), linhas,
                          QMessageBox::Ok, QApplication::activeWindow());
        // exec blocks until the user presses Ok.
        caixa.exec();
    }
};

}  // namespace

data::MessageBox& MessageBoxQt() {
    // Built on the first call; later calls return this same object.
    static MessageBoxQtImpl caixa;
    return caixa;
}

}  // namespace emitdav::driver
