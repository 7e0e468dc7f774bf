// How a run (Download, Convert, Create) ended, the one answer each of them gives its caller.
//
// The worker turns it into its exit code; tests and benchmarks look at it to tell a run that
// did its work from one that said why it could not.
#pragma once

enum class RunOutcome {
    Completed,      // the run did all its work (or had none, and said so)
    Stopped,        // the user's stop ended it (Download)
    Failed,         // a message told the user what went wrong
    BindingFailed,  // the transfer library or one of its exports was not found; nothing of it
                    // was called (Download)
};
