#pragma once

#include <QApplication>

namespace emitdav::driver {

// The Qt application of the run: an exception that leaves any event handler is handed to the
// central exception handling instead of unwinding through Qt's event loop.
class Aplicacao : public QApplication {
  public:
    Aplicacao(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

}  // namespace emitdav::driver
