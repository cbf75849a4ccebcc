/*
 * Builds the help dialog with a frameless, read-only text area that holds the manual, in dark blue
 * on the dialog's button-coloured background, then sizes the dialog and centres it on the primary
 * screen.
 */
#include "help/help_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>

#include "help/documentacao.h"

namespace emitdav::help {

TForm2::TForm2(QWidget* parent) : QDialog(parent), documentacao(new QTextEdit(this)) {
    setWindowTitle(QStringLiteral("Form2"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setPixelSize(11);
    setFont(fonte);

    documentacao->setGeometry(15, 2, 729, 559);
    documentacao->setFrameShape(QFrame::NoFrame);
    QFont fonteTexto(QStringLiteral("Arial"));
    fonteTexto.setPixelSize(16);
    documentacao->setFont(fonteTexto);
    QPalette cores = documentacao->palette();
    cores.setColor(QPalette::Text, QColor(0, 0, 0x80));
    cores.setColor(QPalette::Base, palette().color(QPalette::Button));
    documentacao->setPalette(cores);
    documentacao->setReadOnly(true);
    documentacao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    documentacao->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // TextoDocumentacao ends every line with "\n", so chopped(1) drops the last one and no empty
    // line follows the manual's end.
    documentacao->setPlainText(QString::fromUtf8(TextoDocumentacao()).chopped(1));
    documentacao->setFocus();

    FormCreate();
}

void TForm2::FormCreate() {
    resize(760, 630);
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        // Centring runs after resize because it needs the final size; without a primary screen,
        // the dialog keeps Qt's default position.
        move(tela->availableGeometry().center() - rect().center());
    }
}

}  // namespace emitdav::help
