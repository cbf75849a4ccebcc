#include <QApplication>
#include <QMessageBox>

#include "data/mensagens.h"

namespace emitdav::data {
namespace {

class MessageBoxQtImpl final : public MessageBox {
  public:
    void Show(const std::string& texto) override {
        QString linhas = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
        linhas.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
