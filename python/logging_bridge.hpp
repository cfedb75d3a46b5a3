// The planner's DEBUG event in Python's logging: a record of the logger
// "zarn_exchange" per plan, the event's fields in the record's `extra`.
//
// Python's logging tells no one when a level changes, so every call that
// plans asks first, with the GIL held, what the logger's isEnabledFor(DEBUG)
// answers: read from the logger's own cache of answers where it holds one,
// else by calling it. The library's sink is installed only while the answer
// is yes; otherwise the planner's level test fails at once, as in a program
// with no sink at all.
#pragma once

namespace zarn_exchange::python {

// Looks up the logger; called once, when the module is imported.
void init_logging_bridge();

// Installs or removes the sink as the logger's level now asks. GIL held.
void follow_logging_level();

// Whether the sink is installed now: for the tests.
[[nodiscard]] bool logging_sink_installed() noexcept;

}  // namespace zarn_exchange::python
