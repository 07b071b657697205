// The list of exit handlers (at_exit), the same on every backend; how the
// process then ends stays in the backend.
#pragma once

namespace plat::common {

// Makes a normal end of the process (return from main, exit()) run the
// handlers; the first call only.
void HookExitHandlers();
// Adds a handler (not nullptr); they run in reverse order.
void AddExitHandler(void (*handler)());
// Runs the handlers, last added first. Each is taken off the list before it
// runs, so that a handler that itself ends the process does not run twice
// and the rest still run.
void RunExitHandlers();

}  // namespace plat::common
