// CallOnUiThread: the one way a worker thread reaches a window.
//
// GTK allows window work on the user-interface thread only. A worker hands each control
// operation, label text, log line, list operation, data exchange and message box to this
// helper, which carries it to that thread and waits until it has run there, the way a Windows
// SendMessage waits for the window's thread. Called on the user-interface thread itself, it
// runs the call at once.
#pragma once

#include <functional>

void CallOnUiThread(const std::function<void()>& fnCall);
