// CallOnUiThread: the one way a worker thread reaches a window.
//
// GTK allows window work on the user-interface thread only. A worker hands each control
// operation, label text, log line, list operation, data exchange and message box to this
// helper, which carries it to that thread and waits until it has run there, the way a Windows
// SendMessage waits for the window's thread. Called on the user-interface thread itself, it
// runs the call at once.
//
// The user-interface thread therefore never blocks on a worker: a closing dialog goes on
// serving these calls until its last worker has ended (WorkerThreads::WaitServingUiCalls), and
// calls made while one of the program's modal boxes is up are carried out inside the box's loop.
#pragma once

#include <functional>

void CallOnUiThread(const std::function<void()>& fnCall);
