// The tool's command line, apart from the process set-up that main() does, so
// that tests and fuzz targets can run it in-process.
#pragma once

namespace zarn_exchange::tool {

// Parses the arguments (argv[0] is the program), runs the command on standard
// input, output and error, and returns the exit status; an exception ends it
// with "internal failure: ..." and EXIT_INTERNAL. The diagnostic sink that
// --log or ZARN_LOG asks for is installed for the run only: the sink that was
// installed before (or none) is back when it returns.
int run_tool(int argc, char** argv);

}  // namespace zarn_exchange::tool
