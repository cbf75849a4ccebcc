#pragma once

#include "reporter/handling/pipeline/main_thread_pump.h"

namespace rudevudid::live {

// The main-thread event pump of a program with a Qt event loop: while a reporter dialog is up,
// the failing main thread processes its pending Qt events, user input excluded, so that the
// program's windows keep painting and its timers and sockets keep running. Qt is not linked: its
// functions are looked up in the program's global symbols, so a program without Qt gets none
// (an empty pump). Called at start-up.
capture::MainThreadEventPump FindQtEventPump();

}  // namespace rudevudid::live
