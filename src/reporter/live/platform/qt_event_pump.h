#pragma once

namespace rudevudid::live {

// Installs the main-thread event pump for a program with a Qt event loop: while a reporter
// dialog is up, the failing main thread processes its pending Qt events, user input excluded,
// so that the program's windows keep painting and its timers and sockets keep running.
// Qt is not linked: its functions are looked up in the program's global symbols, so a program
// without Qt gets no pump. Call at start-up.
void InstallQtEventPump();

}  // namespace rudevudid::live
