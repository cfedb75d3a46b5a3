// Input files read in pieces, so that any size streams through in constant
// memory. "-" names standard input.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zarn_exchange::tool {

// The path that names standard input, where a file is asked for.
inline constexpr std::string_view STANDARD_INPUT = "-";

class InputFile {
public:
    static constexpr std::size_t CHUNK_SIZE = std::size_t{64} * 1024;

    // Opens `path` for reading; "-" is standard input. The error is a
    // message naming the file: "cannot open FILE: No such file or directory".
    static std::expected<InputFile, std::string> open(std::string_view path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // "<stdin>" for standard input, else the path as given: for data that
    // names the file (JSON).
    [[nodiscard]] const std::string& given_name() const noexcept { return given_name_; }
    // The same as messages show it, with control bytes escaped.
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // Reads the next piece: empty at the end of the input; an error message
    // naming the file when reading fails ("cannot read FILE: Is a directory",
    // "cannot read <stdin>: standard input is closed").
    // A UTF-8 byte-order mark at the start of the input is skipped.
    std::expected<std::string_view, std::string> read();

    // Standard input is a terminal: someone is to type the input.
    [[nodiscard]] bool is_terminal() const noexcept;

private:
    std::expected<std::string_view, std::string> read_into(std::size_t offset);

    InputFile(int fd, std::string given_name, bool owned);

    int fd_;
    std::string given_name_;
    std::string name_;
    bool owned_;
    bool at_start_ = true;
    // Not zeroed: only what read() filled is ever looked at.
    std::unique_ptr<char[]> chunk_ = std::make_unique_for_overwrite<char[]>(CHUNK_SIZE);
};

}  // namespace zarn_exchange::tool
