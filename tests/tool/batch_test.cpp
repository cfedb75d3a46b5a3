// zarn-exchange batch: answers in order over one file or several, text and
// JSON, refusals, malformed lines and files that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::line_of;
using testing::lines_of;
using testing::plan_line;
using testing::ProcessOptions;
using testing::RECEIVER_53;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// ---- batch ----

TEST(Batch, AnswersEveryRequestInOrderAndGoesOnAfterARefusal) {
    const Topology k410 = Topology::k410();
    const ScratchFile requests("# mixed\n0 1 53\n\n5 5 53\r\n 780\t0   1\n0 1472 53\n7 0 53");
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "zarn-exchange: batch: the planner refused 2 of 5 requests; the first: " +
                              requests.path() + ":4: 5->5 error=DuplicateTile\n");
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), "5->5 error=DuplicateTile",
                                        line_of(k410, 780, 0, 1), "0->1472 error=Tile(1472)",
                                        line_of(k410, 7, 0, 53)}));
}

TEST(Batch, ReadsStandardInputAndSucceedsWhenEveryRequestIsPlanned) {
    const ScratchFile requests("0 1 53\n1 2 53\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch"}, std::vector<std::string>{"batch", "-"}}) {
        const auto result = tool(arguments, ProcessOptions().with_stdin(requests.path()));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(lines_of(result.out).size(), 2U);
    }
}

TEST(Batch, StandardInputHoldsEitherTheTopologyOrTheRequests) {
    const ScratchFile requests("0 1 53\n");
    const ScratchFile table("1440 0\n");
    // The first form names no FILE, so the requests fall to standard input by default; the second
    // asks for it with "-". Both must be refused as usage errors, with status 2, before anything
    // is printed.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch", "--topology", "-"},
          std::vector<std::string>{"batch", "-", "--topology", "-"}}) {
        const auto both = tool(arguments, ProcessOptions().with_stdin(requests.path()));
        EXPECT_EQ(both.exit_status, 2);
        EXPECT_EQ(both.out, "");
        EXPECT_EQ(both.err,
                  "zarn-exchange: batch: standard input cannot hold both the topology "
                  "(--topology -) and the requests: give the requests as FILE, or the "
                  "topology as a file\n");
    }
    // The opposite split works: requests from a file, topology from standard input. The table
    // "1440 0" places logical tile 0 on physical 1440 and logical tile 1 on physical 0, which is
    // why the expected line reads 0(1440)->1(0).
    const auto table_on_stdin = tool({"batch", requests.path(), "--topology", "-"},
                                     ProcessOptions().with_stdin(table.path()));
    EXPECT_EQ(table_on_stdin.exit_status, 0) << table_on_stdin.err;
    EXPECT_EQ(table_on_stdin.out,
              plan_line(0, 1440, 1, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53) + "\n");
}

TEST(Batch, JsonGivesOneParsableObjectPerRequest) {
    const ScratchFile requests("0 1 53\n5 5 53\n90 136 1\n");
    const auto result = tool({"batch", requests.path(), "--format", "json"});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    // ASSERT, because the checks below index three lines.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(Json::parse(lines[0])["sender"][1], "40a0008b");
    // The whole object is compared, so an extra or missing field fails too. With a single input
    // file the object has a "line" but no "file".
    EXPECT_EQ(
        Json::parse(lines[1]),
        Json::parse(
            R"({"line":2,"sender_logical":5,"receiver_logical":5,"count":53,"error":"DuplicateTile","exchange_error":{"name":"DuplicateTile"}})"));
    EXPECT_EQ(Json::parse(lines[2])["sender_delay"], 189);
}

TEST(Batch, AMalformedLineStopsItAfterWritingEveryLineBefore) {
    const Topology k410 = Topology::k410();
    const ScratchFile requests("0 1 53\n1 2 53\n2 3 x53\n3 4 53\n");
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), line_of(k410, 1, 2, 53)}));
    // lines_of gives the same lines with or without a final line feed, so that is checked on the
    // raw output.
    EXPECT_TRUE(result.out.ends_with("\n"));
    EXPECT_EQ(result.err, "zarn-exchange: batch: " + requests.path() +
                              ":3:5: COUNT \"x53\" is not a decimal number from 0 to 4294967295\n"
                              "  line 3: 2 3 x53\n");
}

TEST(Batch, InputThatCannotBeReadIsNamed) {
    const auto missing = tool({"batch", "/nonexistent/requests"});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(
        missing.err,
        "zarn-exchange: batch: cannot open /nonexistent/requests: No such file or directory\n");
    // A directory can be opened for reading but fails at the first read, so this reaches the
    // "cannot read" message, where the missing file above gives "cannot open".
    const auto directory = tool({"batch", "/"});
    EXPECT_EQ(directory.exit_status, 2);
    EXPECT_EQ(directory.err, "zarn-exchange: batch: cannot read /: Is a directory\n");
}

TEST(Batch, AGeneratedInputOfManyRequestsGivesTheLibrarysAnswerForEach) {
    const Topology k410 = Topology::k410();
    // The fixed seed makes the engine give the same numbers in each run, so a failing request can
    // be found again.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> tile(0, 1500);  // some beyond the layout
    std::uniform_int_distribution<std::uint32_t> count(0, 4200);
    constexpr int REQUESTS = 200000;
    std::string input;
    std::vector<std::string> expected;
    expected.reserve(REQUESTS);
    for (int i = 0; i < REQUESTS; ++i) {
        const auto sender = static_cast<std::uint16_t>(tile(random));
        // Every 50th request goes from a tile to itself, which is refused as DuplicateTile. That
        // makes at least 4000 refusals certain, the first at i = 0, so the expected status 1 does
        // not rest on chance.
        const auto receiver = static_cast<std::uint16_t>(i % 50 == 0 ? sender : tile(random));
        const std::uint32_t words = count(random);
        input += std::to_string(sender) + ' ' + std::to_string(receiver) + ' ' +
                 std::to_string(words) + '\n';
        // The expected text comes from the library called in this process, so the test compares
        // the tool with the library; it does not judge the plans themselves.
        expected.push_back(line_of(k410, sender, receiver, words));
    }
    const ScratchFile requests(input);
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.err.starts_with("zarn-exchange: batch: the planner refused ")) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // ASSERT stops at the first difference instead of printing up to 200000 of them. Each
        // request has its own line, so i + 1 is also its line number in the input.
        ASSERT_EQ(lines[i], expected[i]) << "request " << i + 1;
    }
}

// ---- batch over several files ----

TEST(Batch, JsonNamesTheLineAndFileOfEachRequestAcrossCommentsAndFiles) {
    const ScratchFile first("\xEF\xBB\xBF# header\n0 1 53\n\n5 5 53 # to itself\n");
    const ScratchFile second("1 0 53\n");
    const ScratchFile requests("2 3 4\n");
    const auto result = tool({"batch", first.path(), "-", second.path(), "--format", "json"},
                             ProcessOptions().with_stdin(requests.path()));
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 4U);
    // Line numbers start again at 1 in each file, the files answer in argument order, and "-" is
    // named "<stdin>" in the place where it was given.
    const std::vector<std::pair<std::string, int>> sources{
        {first.path(), 2}, {first.path(), 4}, {"<stdin>", 1}, {second.path(), 1}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json object = Json::parse(lines[i]);
        EXPECT_EQ(object["file"], sources[i].first) << lines[i];
        EXPECT_EQ(object["line"], sources[i].second) << lines[i];
    }
    // The refusals are totalled over all inputs, 1 of 4, and not per file.
    EXPECT_EQ(result.err, "zarn-exchange: batch: the planner refused 1 of 4 requests; the first: " +
                              first.path() + ":4: 5->5 error=DuplicateTile\n");
    // The text form stays as it is, a line per request.
    const auto text = tool({"batch", first.path(), second.path()});
    EXPECT_EQ(lines_of(text.out).size(), 3U);
}

// A file name is bytes: JSON must escape quotes, backslashes and control
// bytes, and replace what is not UTF-8 (a byte that starts no sequence, at
// either end of the range of such bytes), or a strict reader refuses the line;
// a lenient one would take a bare control byte, so the escaped text itself is
// checked. The message naming the same file shows it escaped in its own way.
TEST(Batch, JsonKeepsAnyFileNameWellFormed) {
    const ScratchFile plain("0 1 53\n9 9 53\n");
    // The name holds JSON's special characters, the control bytes 0x01 and 0x1f, the byte 0x7f,
    // one valid two-byte sequence (c3 a9), and two bytes that cannot start a sequence (ff and 80).
    const std::string odd_name = plain.path() + "&<>'\"\\\x01\x1f\x7f\xc3\xa9\xff\x80";
    ASSERT_EQ(std::rename(plain.path().c_str(), odd_name.c_str()), 0);
    // A second file is needed for the objects to carry "file" at all.
    const ScratchFile second("1 0 53\n");
    const auto result = tool({"batch", odd_name, second.path(), "--format", "json"});
    // The name is put back before the checks that may leave the test early, because ScratchFile
    // removes the file by the path it was created with.
    std::rename(odd_name.c_str(), plain.path().c_str());
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3U);
    const std::string escaped = "{\"file\":\"" + plain.path() +
                                "&<>'\\\"\\\\\\u0001\\u001f\x7f\xc3\xa9\\ufffd\\ufffd\",\"line\":";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(lines[i].starts_with(escaped)) << lines[i];
        Json object;
        ASSERT_NO_THROW(object = Json::parse(lines[i])) << lines[i];
        EXPECT_EQ(object["file"],
                  plain.path() + "&<>'\"\\\x01\x1f\x7f\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd");
    }
    // The message escapes byte by byte instead: 0x7f becomes \x7f and the invalid bytes keep their
    // values as \xff and \x80, while the quotes stay bare.
    EXPECT_EQ(
        result.err,
        "zarn-exchange: batch: the planner refused 1 of 3 requests; the first: " + plain.path() +
            "&<>'\"\\\\\\x01\\x1f\\x7f\xc3\xa9\\xff\\x80:2: 9->9 " + "error=DuplicateTile\n");
}

// ---- batch --keep-going ----

// A line of batch's output: the answer to a request, or to a malformed line.
struct KeptAnswer {
    std::array<std::uint32_t, 3> request{};
    std::string malformed;  // the problem, "LINE:COLUMN: ..."; empty: the request's answer
    KeptAnswer(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count)
        : request{sender, receiver, count} {}
    KeptAnswer(std::string problem) : malformed(std::move(problem)) {}  // NOLINT: a table's cells
};

struct KeepGoingCase {
    std::string name;
    // The content of each file given, in order; nullopt: a file that cannot
    // be opened (MISSING below).
    std::vector<std::optional<std::string>> files;
    std::vector<KeptAnswer> answers;  // one per request line, in order
    std::string err;  // "@N" stands for the name of file N
    int status;
    // GoogleTest prints the parameter of a failing test with this.
    friend std::ostream& operator<<(std::ostream& out, const KeepGoingCase& c) {
        return out << c.name;
    }
};

class BatchKeepGoing : public ::testing::TestWithParam<KeepGoingCase> {
protected:
    // Runs the case's batch, with `format` ("text" or "json").
    testing::ProcessResult run(const std::string& format) {
        const KeepGoingCase& batch = GetParam();
        arguments_ = {"batch", "--keep-going", "--format", format};
        for (const auto& content : batch.files) {
            if (content) {
                scratch_.push_back(std::make_unique<ScratchFile>(*content));
                arguments_.push_back(scratch_.back()->path());
            } else {
                arguments_.emplace_back(MISSING);
            }
        }
        return tool(arguments_);
    }
    // The name of file N, as the batch was given it.
    [[nodiscard]] const std::string& file(std::size_t n) const { return arguments_.at(4 + n); }

    static constexpr const char* MISSING = "/nonexistent/requests";

private:
    std::vector<std::unique_ptr<ScratchFile>> scratch_;
    std::vector<std::string> arguments_;
};

// Each malformed line or file is reported and counted, and the status is 2
// whatever else happened; the line after a malformed one is read afresh;
// every request line, a malformed one too, gives one line of output.
TEST_P(BatchKeepGoing, ReportsAndCountsEachMalformedLineOrFileAndEndsWithStatus2) {
    const KeepGoingCase& batch = GetParam();
    const auto result = run("text");
    std::string err = batch.err;
    for (std::size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at)) {
        const std::string& name = file(static_cast<std::size_t>(err[at + 1] - '0'));
        err.replace(at, 2, name);
        at += name.size();
    }
    const Topology k410 = Topology::k410();
    std::vector<std::string> expected_lines;
    for (const KeptAnswer& answer : batch.answers) {
        const auto& [sender, receiver, count] = answer.request;
        expected_lines.push_back(answer.malformed.empty()
                                     ? line_of(k410, static_cast<std::uint16_t>(sender),
                                               static_cast<std::uint16_t>(receiver), count)
                                     : "malformed=" + answer.malformed);
    }
    EXPECT_EQ(result.exit_status, batch.status);
    EXPECT_EQ(lines_of(result.out), expected_lines);
    EXPECT_EQ(result.err, err);

    // And decode reads it all back, a malformed line giving no word.
    const ScratchFile output(result.out);
    const auto decoded = tool({"decode"}, ProcessOptions().with_stdin(output.path()));
    EXPECT_EQ(decoded.exit_status, 0) << decoded.err;
}

// In JSON a malformed line is an object of its line and problem, after
// the file's name when the other objects carry it.
TEST_P(BatchKeepGoing, AnswersAMalformedLineInJsonWithItsLineAndProblem) {
    const KeepGoingCase& batch = GetParam();
    const auto result = run("json");
    EXPECT_EQ(result.exit_status, batch.status);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), batch.answers.size()) << result.out;
    std::size_t file_of_line = 0;  // the files that can be opened, in turn
    std::uint64_t last_line = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json object = Json::parse(lines[i]);
        const auto line = object.at("line").get<std::uint64_t>();
        if (line <= last_line) {
            ++file_of_line;
        }
        last_line = line;
        const std::string& malformed = batch.answers[i].malformed;
        if (malformed.empty()) {
            EXPECT_FALSE(object.contains("malformed")) << lines[i];
            continue;
        }
        Json expected = Json::object();
        if (batch.files.size() > 1) {
            std::size_t opened = 0;
            for (std::size_t n = 0; n < batch.files.size(); ++n) {
                if (batch.files[n] && opened++ == file_of_line) {
                    expected["file"] = file(n);
                }
            }
        }
        expected["line"] = std::stoull(malformed);
        expected["malformed"] = malformed;
        EXPECT_EQ(object, expected);
    }
    const ScratchFile output(result.out);
    const auto decoded = tool({"decode"}, ProcessOptions().with_stdin(output.path()));
    EXPECT_EQ(decoded.exit_status, 0) << decoded.err;
}

// A std::string, so that the string literals beside it in the case below can be joined to it with
// +.
const std::string FOURTH_FIELD = " is a fourth field: a request is SENDER RECEIVER COUNT";

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchKeepGoing,
    ::testing::Values(
        KeepGoingCase{"two_malformed_lines",
                      {"0 1 53\n0 1\n1 0 53\nx 1 2\n"},
                      {{0, 1, 53},
                       {"2:4: expected SENDER RECEIVER COUNT, found 2 numbers"},
                       {1, 0, 53},
                       {"4:1: SENDER \"x\" is not a decimal number from 0 to 65535"}},
                      "zarn-exchange: batch: @0:2:4: expected SENDER RECEIVER COUNT, found 2 "
                      "numbers\n  line 2: 0 1\n"
                      "zarn-exchange: batch: @0:4:1: SENDER \"x\" is not a decimal number from 0 "
                      "to 65535\n  line 4: x 1 2\n"
                      "zarn-exchange: batch: skipped 2 malformed lines or files\n",
                      2},
        // Numbers left over from a malformed line would make the next one
        // a request it is not, or refuse it for a fourth field.
        KeepGoingCase{"too_many_numbers_then_a_request",
                      {"0 1 53 7\n2 3 4\n"},
                      {{"1:8: \"7\"" + FOURTH_FIELD}, {2, 3, 4}},
                      "zarn-exchange: batch: @0:1:8: \"7\"" + FOURTH_FIELD +
                          "\n  line 1: 0 1 53 7\n"
                          "zarn-exchange: batch: skipped 1 malformed line or file\n",
                      2},
        KeepGoingCase{"cut_short_then_requests",
                      {"5\n2 3 4\n0 1\n6 7 53\n"},
                      {{"1:2: expected SENDER RECEIVER COUNT, found 1 number"},
                       {2, 3, 4},
                       {"3:4: expected SENDER RECEIVER COUNT, found 2 numbers"},
                       {6, 7, 53}},
                      "zarn-exchange: batch: @0:1:2: expected SENDER RECEIVER COUNT, found 1 "
                      "number\n  line 1: 5\n"
                      "zarn-exchange: batch: @0:3:4: expected SENDER RECEIVER COUNT, found 2 "
                      "numbers\n  line 3: 0 1\n"
                      "zarn-exchange: batch: skipped 2 malformed lines or files\n",
                      2},
        // A file that cannot be opened, among others and after a refusal:
        // reported where it comes, counted, and the status is 2, not 1.
        KeepGoingCase{"a_file_that_cannot_be_opened",
                      {"0 1 53\n5 5 53\n", std::nullopt, "1 0 53\n"},
                      {{0, 1, 53}, {5, 5, 53}, {1, 0, 53}},
                      "zarn-exchange: batch: cannot open /nonexistent/requests: No such file or "
                      "directory\n"
                      "zarn-exchange: batch: the planner refused 1 of 3 requests; the first: "
                      "@0:2: 5->5 error=DuplicateTile\n"
                      "zarn-exchange: batch: skipped 1 malformed line or file\n",
                      2},
        // Each file's malformed line named by that file.
        KeepGoingCase{"malformed_lines_in_two_files",
                      {"0 1\n", "1 0 53\n1 0 -1\n"},
                      {{"1:4: expected SENDER RECEIVER COUNT, found 2 numbers"},
                       {1, 0, 53},
                       {"2:5: COUNT \"-1\" is not a decimal number from 0 to 4294967295"}},
                      "zarn-exchange: batch: @0:1:4: expected SENDER RECEIVER COUNT, found 2 "
                      "numbers\n  line 1: 0 1\n"
                      "zarn-exchange: batch: @1:2:5: COUNT \"-1\" is not a decimal number from 0 "
                      "to 4294967295\n  line 2: 1 0 -1\n"
                      "zarn-exchange: batch: skipped 2 malformed lines or files\n",
                      2}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace zarn_exchange
