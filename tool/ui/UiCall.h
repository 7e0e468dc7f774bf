// CallOnUiThread: the one way a worker thread reaches a window.
//
// GTK allows window work on the user-interface thread only. A worker hands each control
// operation, label text, log line, list operation, data exchange and message box to this
// helper, which carries it to that thread and waits until it has run there, the way a Windows
// SendMessage waits for the window's thread. Called on the user-interface thread itself, it
// runs the call at once.
//
// The calls wait in a queue of their own. The application's event loop serves it whenever it
// runs (also inside a modal box), and a closing dialog serves it with ServeUiCallsUntil, which
// handles nothing but these calls, so that no user input reaches a dialog that is going away.
// The user-interface thread therefore never blocks on a worker.
//
// With no application there is no user-interface thread to carry a call to: a worker that
// calls then ends the process with a message, rather than run window code on its own thread.
#pragma once

#include <functional>

void CallOnUiThread(const std::function<void()>& fnCall);

// User-interface thread only. Carries out the calls that workers have queued, in their order,
// and waits for more, until fnDone answers true. fnDone is asked first, again after every wake:
// each queued call wakes the loop (fnDone is asked before the call runs) and so does
// WakeUiCallServer. Handles no window-system event: no input, no paint, no timer.
void ServeUiCallsUntil(const std::function<bool()>& fnDone);

// Any thread: makes ServeUiCallsUntil ask its fnDone again, for a change that no queued call
// brings (a worker that ends).
void WakeUiCallServer();
