/*
 * Implements ImpressoraPdf with Qt. IniciarDocumento asks the backend for the current device and
 * builds a Documento that paints into a PDF held in memory. Every drawing call goes through
 * Aberto, which throws when no document is open. TerminarDocumento ends the painting, copies out
 * the bytes, drops the document and only then hands the PDF to Entregar. All text arrives in
 * Windows-1252 and is converted to UTF-8 before Qt sees it.
 */
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdlib>

#include "data/windows1252.h"
#include "driver/platform/impressora_pdf.h"

namespace emitdav::driver {
namespace {

QString TextoQt(const std::string& cp1252) {
    return QString::fromStdString(data::Cp1252ToUtf8(cp1252));
}

// The colour value keeps red in its low byte, then green, then blue.
QColor CorQt(std::uint32_t cor) {
    // For example, 0x0000FF gives pure red and 0xFF0000 gives pure blue.
    return QColor(cor & 0xFF, (cor >> 8) & 0xFF, (cor >> 16) & 0xFF);
}

}  // namespace

struct ImpressoraPdf::Documento {
    // The member order matters here: buffer is built before escritor takes its address, and pintor
    // is destroyed first, before the writer it paints on.
    explicit Documento(const DispositivoPdf& dispositivo, const std::string& titulo)
        : dispositivo(dispositivo), titulo(titulo), escritor(&buffer) {
        buffer.open(QIODevice::WriteOnly);
        escritor.setTitle(TextoQt(titulo));
        escritor.setCreator(QStringLiteral("EMITDAV"));
        escritor.setPageSize(
            QPageSize(QSizeF(dispositivo.LarguraMm, dispositivo.AlturaMm), QPageSize::Millimeter));
        escritor.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The horizontal dpi makes one writer unit equal to one horizontal printer dot.
        escritor.setResolution(dispositivo.ResolucaoX);
        // If begin fails, the constructor throws, so IniciarDocumento leaves documento empty and a
        // later start can try again.
        if (!pintor.begin(&escritor)) {
            throw ErroImpressora("Cannot begin a document on printer '" +
                                 data::Cp1252ToUtf8(dispositivo.Impressora) + "'");
        }
        // The writer's units are horizontal dots; a vertical dot is ResolucaoX / ResolucaoY of
        // them tall.
        pintor.scale(1.0, double(dispositivo.ResolucaoX) / dispositivo.ResolucaoY);
        // Text drawn before any DefinirFonte call uses Qt's default font.
        pintor.setFont(fonte);
    }

    DispositivoPdf dispositivo;
    std::string titulo;
    QBuffer buffer;
    QPdfWriter escritor;
    QPainter pintor;
    QFont fonte;
    QColor cor = Qt::black;
};

ImpressoraPdf::ImpressoraPdf() = default;
ImpressoraPdf::~ImpressoraPdf() = default;

ImpressoraPdf::Documento& ImpressoraPdf::Aberto() {
    if (!documento) {
        throw ErroImpressora("Printer is not printing a document");
    }
    return *documento;
}

void ImpressoraPdf::IniciarDocumento(const std::string& titulo) {
    if (documento) {
        throw ErroImpressora("Printer is already printing a document");
    }
    // The device is read once, when the document starts, so a printer change after this point does
    // not affect the document.
    documento = std::make_unique<Documento>(DispositivoAtual(), titulo);
}

void ImpressoraPdf::TerminarDocumento() {
    Documento& aberto = Aberto();
    aberto.pintor.end();
    // These values are copied out before reset destroys the buffer. Delivery runs after the reset,
    // so even a failed Entregar leaves the surface free for a new document.
    const QByteArray pdf = aberto.buffer.data();
    const DispositivoPdf dispositivo = aberto.dispositivo;
    const std::string titulo = aberto.titulo;
    documento.reset();
    Entregar(dispositivo, titulo, pdf);
}

void ImpressoraPdf::AbandonarDocumento() {
    // The partial PDF is discarded, and nothing is delivered.
    documento.reset();
}

int ImpressoraPdf::ResolucaoHorizontal() {
    return Aberto().dispositivo.ResolucaoX;
}

int ImpressoraPdf::ResolucaoVertical() {
    return Aberto().dispositivo.ResolucaoY;
}

void ImpressoraPdf::DefinirFonte(const FonteImpressao& fonte) {
    Documento& aberto = Aberto();
    QFont qfonte(TextoQt(fonte.Nome));
    // Points to pixels as the printer's own canvas does it: size × pixels per inch / 72,
    // rounded; a font is at least one pixel tall.
    const long pixels = std::lround(std::abs(fonte.Tamanho) * double(fonte.PixelsPorPolegada) / 72);
    // For example, 10 points at 300 dpi gives 41.67, which is stored as 42 pixels, and a size of 0
    // becomes 1 pixel.
    qfonte.setPixelSize(int(std::max(1L, pixels)));
    // Style and weight are always reset, so a row is never bold or italic.
    qfonte.setStyle(QFont::StyleNormal);
    qfonte.setWeight(QFont::Normal);
    aberto.fonte = qfonte;
    aberto.cor = CorQt(fonte.Cor);
    aberto.pintor.setFont(qfonte);
}

void ImpressoraPdf::DesenharTexto(int x, int y, const std::string& texto) {
    Documento& aberto = Aberto();
    const QString qtexto = TextoQt(texto);
    // The metrics are measured on the writer, so they come out in printer dots.
    const QFontMetricsF medidas(aberto.fonte, &aberto.escritor);
    // The white box erases whatever lies beneath the text, such as the logo. Drawing at y plus
    // ascent puts the top of the text at y.
    aberto.pintor.fillRect(QRectF(x, y, medidas.horizontalAdvance(qtexto), medidas.height()),
                           Qt::white);
    aberto.pintor.setPen(aberto.cor);
    aberto.pintor.drawText(QPointF(x, y + medidas.ascent()), qtexto);
}

void ImpressoraPdf::DesenharFigura(int x, int y, const QImage& figura) {
    // Under the painter's scale, each image pixel covers one printer dot in each direction.
    Aberto().pintor.drawImage(QPoint(x, y), figura);
}

}  // namespace emitdav::driver
