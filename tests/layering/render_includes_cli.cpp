// Must not compile: the renderer sits below the command line, and its
// include roots hold its own layer and those below it, not the layers above.
#include "cli/command.hpp"  // a layer above: not found
#include "render/plan.hpp"  // its own layer, and text and the library through it: found
