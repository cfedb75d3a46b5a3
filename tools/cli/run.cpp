/*
 * Turns one command line into an exit status. The words after argv[0] are parsed into an
 * invocation, which is then refused, answered with help or the version, or handed to its command
 * through a function pointer. The log sink is set up between parsing and the command and is owned
 * by a local of run(), so it lasts exactly as long as the command does. Anything thrown as a
 * std::exception is turned into a status at the outermost call.
 */
#include "cli/run.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/help.hpp"
#include "cli/parser.hpp"
#include "io/exit_status.hpp"
#include "io/log_sink.hpp"
#include "io/output.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/bulk.hpp"

#ifndef ZARN_EXCHANGE_VERSION
#error "the build defines ZARN_EXCHANGE_VERSION"
#endif

namespace zarn_exchange::tool {

// Written by the build on every run, so that a new commit shows at once.
extern const char* const GIT_COMMIT;

namespace {

namespace zx = zarn_exchange;

// The messages of a --log or ZARN_LOG that names no level, made only then.
[[gnu::cold]] void warn_level_of_environment_ignored(std::string_view text) {
    report("warning: " + std::string(LOG_VARIABLE) + ": " + quoted(text) + " is not a level (" +
           level_list() + "); no diagnostics are shown");
}
[[gnu::cold]] void report_not_a_level(std::string_view text) {
    report(std::string(LOG.name) + ": " + quoted(text) + " is not a level (" + level_list() + ")");
}

// Installs the stderr sink asked for with --log or ZARN_LOG for as long as
// `log_sink` lives. A bad --log is an error; a bad ZARN_LOG only a warning,
// so that a stray setting does not stop every command.
[[gnu::hot]] bool install_log_sink(const Invocation& invocation,
                                   std::optional<zx::diagnostics::ScopedSink>& log_sink) {
    // Presence decides, not content: once --log is given, ZARN_LOG is not looked at.
    const std::optional<std::string_view> given = invocation[LOG];
    std::string_view text = given.value_or("");
    if (!given) {
        // getenv() needs a terminated string; the view has one because it spans a whole literal.
        const char* from_environment = std::getenv(LOG_VARIABLE.data());
        if (from_environment == nullptr || *from_environment == '\0') {
            return true;
        }
        text = from_environment;
        // Checked here as well, so that a bad variable only warns; the check below can then fail
        // for --log alone.
        if (!parse_level(text)) {
            warn_level_of_environment_ignored(text);
            return true;
        }
    }
    const auto level = parse_level(text);
    if (!level) {
        report_not_a_level(text);
        return false;
    }
    // Off leaves `log_sink` empty instead of installing a sink that would print nothing.
    if (*level != zx::diagnostics::Level::Off) {
        log_sink.emplace(std::make_shared<StderrSink>(*level));
    }
    return true;
}

[[gnu::cold]] int report_bad_command_line(const std::string& message) {
    report(message);
    return EXIT_BAD_INPUT;
}

int answer_help_or_version(const Tool& tool, const Invocation& invocation) {
    if (invocation.help) {
        return write_standard_output(help_text(tool, invocation.command));
    }
    return write_standard_output(version_line(tool) + "\n" + kernel_line() + "\n");
}

[[gnu::hot]] int run(const Tool& tool, int argc, char** argv) {
    WordList<std::string_view> arguments;
    for (int at = 1; at < argc; ++at) {
        arguments.push_back(argv[at]);
    }
    const auto invocation = parse_command_line(tool, arguments);
    if (!invocation) {
        return report_bad_command_line(invocation.error());
    }
    // Answered before the sink is set up, so a bad ZARN_LOG draws no warning on help or version.
    // With both asked for, help wins.
    if (invocation->help || invocation->version) {
        return answer_help_or_version(tool, *invocation);
    }
    // Declared here, not in install_log_sink(), so that it outlives the call to the command.
    std::optional<zx::diagnostics::ScopedSink> log_sink;
    if (!install_log_sink(*invocation, log_sink)) {
        return EXIT_BAD_INPUT;
    }
    return invocation->command->run(*invocation);
}

[[gnu::cold]] int report_internal_failure(const std::exception& error) {
    report(std::string("internal failure: ") + error.what());
    return EXIT_INTERNAL;
}

}  // namespace

[[gnu::hot]] int run_command_line(const Tool& tool, int argc, char** argv) {
    name_messages_after(tool.program);
    try {
        return run(tool, argc, argv);
    } catch (const std::exception& error) {
        // Unwinding has already destroyed the locals of run(), the log sink among them.
        return report_internal_failure(error);
    }
}

std::string version_line(const Tool& tool) {
    std::string line(tool.program);
    // The two literals are joined at compile time, so the macro must expand to a string literal.
    line += " " ZARN_EXCHANGE_VERSION;
    if (*GIT_COMMIT != '\0') {
        line += std::string(" (git ") + GIT_COMMIT + ")";
    }
    return line;
}

std::string kernel_line() {
    std::string line = "bulk planning: the ";
    line += zx::kernel_name(zx::default_kernel());
    line += " kernel (this processor runs ";
    std::vector<std::string> names;
    for (const zx::PlanKernel kernel : zx::supported_kernels()) {
        names.emplace_back(zx::kernel_name(kernel));
    }
    return line + join_words(names, "and") + ")";
}

}  // namespace zarn_exchange::tool
