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

// Batches: what a worker reports of one step of its work (a file written: its log line, its
// row leaving the list, the bar's step, the two labels) can reach the window as one carried
// call instead of one each, so that the user-interface thread wakes once for the step.
//
// A worker opens a batch with BeginUiCallBatch and closes it with EndUiCallBatch; pairs may
// nest, and only the outermost close counts. While its batch is open, the calls the worker makes
// with CallOnUiThreadInBatch wait in the batch. They are carried over together, in their order,
// as one call, when the batch closes, or earlier, ahead of the worker's next CallOnUiThread in
// the same carried call; either way the worker waits until they have run. So every call still
// runs on the user-interface thread, in the worker's order, with no user action and no other
// call between those carried together, and all of them have run when the batch is closed.
//
// On the user-interface thread, and outside a batch, CallOnUiThreadInBatch is CallOnUiThread.
// Inside one it returns before fnCall has run: fnCall must own what it uses.
void CallOnUiThreadInBatch(std::function<void()> fnCall);
void BeginUiCallBatch();
void EndUiCallBatch();

// User-interface thread only. Carries out the calls that workers have queued, in their order,
// and waits for more, until fnDone answers true. fnDone is asked first, again after every wake:
// each queued call wakes the loop (fnDone is asked before the call runs) and so does
// WakeUiCallServer. Handles no window-system event: no input, no paint, no timer.
void ServeUiCallsUntil(const std::function<bool()>& fnDone);

// Any thread: makes ServeUiCallsUntil ask its fnDone again, for a change that no queued call
// brings (a worker that ends).
void WakeUiCallServer();
