// tools/swarm_merge.lua: reports of several machines merged into one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What one run of the script left behind: its exit status, everything it printed on either stream,
// and the merged file as JSON. Run fills it and the tests read it.
struct Merge {
  // Stays -1 when the process did not exit by itself, for instance when a signal ended it, so it
  // matches none of the codes the tests expect.
  int code = -1;
  std::string out;
  // Null when the script left no file to open, a discarded value when the file is not JSON. The
  // two differ: is_discarded() is false for null, which is why the tests check the exit code
  // first.
  nlohmann::json merged;
};

// GoogleTest builds a new fixture object for each test, so dir_ is built anew too. Input reports
// and merged.json share that one folder; a test writes its inputs with Write and passes the
// returned paths to Run.
class SwarmMergeTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& text) {
    dir_.Write(name, text);
    return dir_ / name;
  }

  // The inputs go unquoted into a shell command: a space between two paths makes them two
  // arguments, so a path must hold no spaces or shell characters itself.
  Merge Run(const std::string& inputs) {
    const fs::path merged = dir_ / "merged.json";
    // A test may call Run more than once. Without this, a run that fails to write would be judged
    // by the file of the run before it. Removing a file that does not exist is not an error.
    fs::remove(merged);
    // popen hands over standard output alone; 2>&1 adds the error text, so one string serves both
    // the table checks and the refusal messages.
    const std::string cmd = "lua5.4 " + std::string(BOARDCORE_SOURCE_DIR) + "/tools/swarm_merge.lua " + inputs +
                            " -o " + merged.string() + " 2>&1";
    Merge m;
    FILE* p = popen(cmd.c_str(), "r");
    // Read until fread returns 0, at the end of the output. The pipe is drained before pclose, so
    // a long table cannot leave the script blocked on a full pipe.
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) m.out.append(buf.data(), n);
    // pclose waits for the script to end, so merged.json is complete before it is opened below. It
    // returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512, and
    // WEXITSTATUS turns it back into 2.
    const int status = pclose(p);
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(merged);
    // With exceptions turned off, broken JSON becomes a discarded value that a test can assert on,
    // instead of an exception out of the helper.
    if (in) m.merged = nlohmann::json::parse(in, nullptr, false);
    return m;
  }

  bc::test::TempFolder dir_{"swarm_merge"};
};

// The scripts' latency histogram at a tenth of its values: what the network took.
std::string NetworkHistogram(std::string histogram) {
  // Works on the JSON text: "[[1000, 10]]" becomes "[[100, 10]]" and "[]" stays as it is. Just
  // these two bounds are known, and just the first occurrence of each is replaced, so a test with
  // other buckets has to extend the list.
  for (const char* ms : {"1000", "9000"}) {
    if (const auto at = histogram.find(ms); at != std::string::npos)
      histogram.replace(at, 4, std::to_string(std::stoi(ms) / 10));
  }
  return histogram;
}

// A report as `boardcore swarm --report` writes it, with `more` of its keys; histograms as (largest µs of the bucket, count).
std::string Report(const std::string& host, int clients, const std::string& echoHistogram, double echoMax,
                   uint64_t peak, uint64_t baseline, const std::string& failures, const std::string& more = "") {
  // Percentiles are written as 0 and latencyMs.count as 10 whatever the histogram holds, so a
  // merged value that is right must come from the buckets. A non-empty `more` has two effects: it
  // adds the network keys to the route, and it is pasted before the last brace, so it must begin
  // with a comma. The outcome has one failed client regardless of `failures`.
  return R"({"format": "boardcore-swarm-report", "version": 1, "host": ")" + host + R"(", "project": "/p",
    "clients": )" + std::to_string(clients) + R"(, "threads": 4, "ioThreads": 1, "fps": 60, "rampSeconds": 10,
    "seconds": 30, "elapsedSeconds": 30.5,
    "outcome": {"started": )" + std::to_string(clients) + R"(, "running": )" + std::to_string(clients - 1) +
         R"(, "ended": 0, "failed": 1},
    "failures": )" + failures + R"(,
    "totals": {"packetsSent": 10, "packetBytesSent": 1000, "packetsReceived": 20, "packetBytesReceived": 2000,
               "messagesSent": 10, "messagesReceived": 20, "requests": 10, "responses": 10, "unanswered": 0,
               "unmatchedResponses": 0, "errors": 1, "kicks": 0},
    "routes": [{"key": "board.echo", "messagesSent": 10, "bytesSent": 100, "messagesReceived": 10, "bytesReceived": 200,
                "requests": 10, "responses": 10, "unanswered": 0,
                "latencyMs": {"count": 10, "p50": 0, "p95": 0, "p99": 0, "max": )" + std::to_string(echoMax) + R"(},
                "latencyHistogram": )" + echoHistogram + (more.empty() ? "" : R"(,
                "networkLatencyMs": {"count": 10, "p50": 0, "p95": 0, "p99": 0, "max": )" + std::to_string(echoMax / 10) + R"(},
                "networkLatencyHistogram": )" + NetworkHistogram(echoHistogram)) + R"(}],
    "memory": {"peakBytes": )" + std::to_string(peak) + R"(, "baselineBytes": )" + std::to_string(baseline) +
         R"(, "perClientBytes": 0},
    "frameTimeMs": {"count": 4, "p50": 0.1, "p99": 0.3, "max": 0.3, "worstClientP99": 0.3, "worstClient": 2},
    "frameTimeHistogram": [[100, 2], [300, 2]])" + more + "}";
}

TEST_F(SwarmMergeTest, CountsAddAndPercentilesComeFromTheSummedHistograms) {
  // Machine a: ten answers at 1 ms; machine b: ten at 9 ms. Apart, each p50 is its own;
  // together the 50th of twenty values is still 1 ms and the 95th 9 ms.
  auto a = Write("a.json", Report("alpha", 10, "[[1000, 10]]", 1.0, 50'000'000, 10'000'000,
                                  R"([{"client": 3, "reason": "boom\nstack traceback: ..."}])"));
  // Peak less baseline is 120 MB here and 40 MB for alpha. Both reports give perClientBytes as 0,
  // so the merged figure has to be worked out anew.
  auto b = Write("b.json", Report("beta", 30, "[[9000, 10]]", 9.0, 130'000'000, 10'000'000,
                                  R"([{"client": 7, "reason": "the connection closed"}])"));
  Merge m = Run(a.string() + " " + b.string());
  ASSERT_EQ(m.code, 0) << m.out;
  ASSERT_FALSE(m.merged.is_discarded()) << m.out;
  // Const, so that operator[] cannot insert a missing key as null. The const lookup needs the key
  // to exist, hence the ASSERTs on the code and the parse before it.
  const auto& j = m.merged;
  EXPECT_EQ(j["clients"], 40);
  EXPECT_EQ(j["outcome"]["started"], 40);
  EXPECT_EQ(j["outcome"]["failed"], 2);
  EXPECT_EQ(j["totals"]["messagesReceived"], 40);
  EXPECT_EQ(j["totals"]["errors"], 2);
  // Both machines report board.echo, and rows with the same key become one. The assertion guards
  // the index on the next line.
  ASSERT_EQ(j["routes"].size(), 1u);
  const auto& echo = j["routes"][0];
  EXPECT_EQ(echo["requests"], 20);
  EXPECT_EQ(echo["latencyMs"]["count"], 20);
  // Buckets are in microseconds and percentiles in milliseconds: the 10th of twenty values is in
  // the 1000 bucket, giving 1.0, and the 19th in the 9000 bucket, giving 9.0.
  EXPECT_DOUBLE_EQ(echo["latencyMs"]["p50"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(echo["latencyMs"]["p95"].get<double>(), 9.0);
  EXPECT_DOUBLE_EQ(echo["latencyMs"]["max"].get<double>(), 9.0);
  // (40 + 120) MB of growth over 40 clients.
  EXPECT_EQ(j["memory"]["perClientBytes"], 4'000'000);
  ASSERT_EQ(j["failures"].size(), 2u);
  // The entries in the input hold just client and reason; the host is added from the report they
  // came from. Their order follows the order of the inputs.
  EXPECT_EQ(j["failures"][0]["host"], "alpha");
  EXPECT_EQ(j["failures"][1]["client"], 7);
  EXPECT_EQ(j["frameTimeMs"]["count"], 8);
  // The table names both machines and shows a failure's first line only.
  EXPECT_NE(m.out.find("2 reports (alpha, beta): 40 clients"), std::string::npos) << m.out;
  // The newline straight after "boom" is the point of this check: with the stack traceback still
  // attached, the text would go on.
  EXPECT_NE(m.out.find("alpha client 3 failed: boom\n"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("board.echo"), std::string::npos) << m.out;
  // Megabytes are decimal here: 4'000'000 bytes print as 4.0, where a division by 1024 twice would
  // give 3.8.
  EXPECT_NE(m.out.find("4.0 MB per client"), std::string::npos) << m.out;

  // A merged report merges again, and lists stay lists when empty.
  auto again = Write("again.json", m.merged.dump());
  auto none = Write("none.json", Report("gamma", 2, "[]", 0, 20'000'000, 10'000'000, "[]"));
  Merge m2 = Run(again.string() + " " + none.string());
  ASSERT_EQ(m2.code, 0) << m2.out;
  EXPECT_EQ(m2.merged["clients"], 42);
  // Gamma's latencyMs.count says 10 but its histogram is empty. Adding the counts would give 30;
  // 20 shows that the count is taken from the buckets.
  EXPECT_EQ(m2.merged["routes"][0]["latencyMs"]["count"], 20);
  // Lua has one table type for lists and objects, so the JSON type is checked by itself. A missing
  // key would show up here as null and fail too.
  EXPECT_TRUE(m2.merged["failures"].is_array());
}

// What the program added later: the network's latency, failures grouped by
// cause and the series a second.
TEST_F(SwarmMergeTest, NetworkLatencyFailureGroupsAndSeriesAreMergedToo) {
  // Alpha ran 3 s; beta 2 s, its second point thinned away. Seconds are a run's own, not quite whole.
  auto a = Write("a.json", Report("alpha", 10, "[[1000, 10]]", 1.0, 50'000'000, 10'000'000, "[]", R"j(,
    "failureGroups": [{"cause": "the server closed the connection", "count": 12, "clients": [4, 5, 6, 7, 8, 9, 10, 11, 12, 13],
                       "example": "the server closed the connection (client 4)"},
                      {"cause": "quit with exit code 3", "count": 1, "clients": [2], "example": "quit with exit code 3"}],
    "series": {"seconds": [1.01, 2.0, 2.98], "waiting": [5, 0, 0], "inStartup": [3, 1, 0], "alive": [2, 9, 8],
               "finished": [0, 0, 1], "failed": [0, 0, 1], "messagesOutPerSecond": [10, 20, 30],
               "messagesInPerSecond": [1, 2, 3], "bytesOutPerSecond": [100, 200, 300], "bytesInPerSecond": [5, 5, 5],
               "frameP99Ms": [4.0, null, 6.0], "residentBytes": [1000, 2000, 3000],
               "routes": {"board.echo": {"p50Ms": [1.0, null, 2.0], "p95Ms": [1.0, null, 2.0], "p99Ms": [1.0, null, 2.5],
                                         "networkP50Ms": [0.1, null, 0.2], "networkP95Ms": [0.1, null, 0.2],
                                         "networkP99Ms": [0.1, null, 0.3]}}})j"));
  // Times are rounded to whole seconds: 0.99 becomes 1 and 3.02 becomes 3, as alpha's 2.98 does.
  // Cutting off the fraction would put them in seconds 0, 3 and 2 and pair the wrong points.
  auto b = Write("b.json", Report("beta", 30, "[[9000, 10]]", 9.0, 130'000'000, 10'000'000, "[]", R"j(,
    "failureGroups": [{"cause": "the server closed the connection", "count": 2, "clients": [1, 3],
                       "example": "the server closed the connection (client 1)"}],
    "series": {"seconds": [0.99, 3.02], "waiting": [20, 0], "inStartup": [10, 0], "alive": [0, 30],
               "finished": [0, 0], "failed": [0, 0], "messagesOutPerSecond": [1, 7], "messagesInPerSecond": [0, 0],
               "bytesOutPerSecond": [0, 0], "bytesInPerSecond": [0, 0], "frameP99Ms": [9.0, 1.0],
               "residentBytes": [500, 700],
               "routes": {"board.echo": {"p50Ms": [null, 5.0], "p95Ms": [null, 5.0], "p99Ms": [null, 5.0],
                                         "networkP50Ms": [null, 0.5], "networkP95Ms": [null, 0.5],
                                         "networkP99Ms": [null, 0.5]}}})j"));
  Merge m = Run(a.string() + " " + b.string());
  ASSERT_EQ(m.code, 0) << m.out;
  ASSERT_FALSE(m.merged.is_discarded()) << m.out;
  const auto& j = m.merged;

  // Ten network times at 0.1 ms and ten at 0.9 ms.
  const auto& net = j["routes"][0]["networkLatencyMs"];
  EXPECT_EQ(net["count"], 20);
  EXPECT_DOUBLE_EQ(net["p50"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(net["p99"].get<double>(), 0.9);
  // Buckets with different bounds stay apart, in rising order, with their own counts.
  EXPECT_EQ(j["routes"][0]["networkLatencyHistogram"], nlohmann::json::parse("[[100, 10], [900, 10]]"));

  const auto& groups = j["failureGroups"];
  ASSERT_EQ(groups.size(), 2u) << groups;
  EXPECT_EQ(groups[0]["cause"], "the server closed the connection");
  // Groups are joined by their cause, 12 + 2.
  EXPECT_EQ(groups[0]["count"], 14);
  // Alpha's 4 to 13 and beta's 1 and 3 make twelve numbers; they are sorted and cut to the first
  // ten, so 12 and 13 drop out. The count of 14 is therefore not the length of this list.
  EXPECT_EQ(groups[0]["clients"], nlohmann::json::parse("[1, 3, 4, 5, 6, 7, 8, 9, 10, 11]"));
  // Beta's example is kept although alpha's report came first; it names client 1, the lowest in
  // the merged list.
  EXPECT_EQ(groups[0]["example"], "the server closed the connection (client 1)");
  EXPECT_EQ(groups[1]["count"], 1);

  const auto& series = j["series"];
  EXPECT_EQ(series["seconds"], nlohmann::json::parse("[1, 2, 3]"));
  // A rate is added just where a machine has a point: 10 + 1, then 20 alone, then 30 + 7.
  EXPECT_EQ(series["messagesOutPerSecond"], nlohmann::json::parse("[11, 20, 37]")) << "beta had nothing in second 2";
  EXPECT_EQ(series["alive"], nlohmann::json::parse("[2, 9, 38]")) << "beta's second 1 stands for its second 2";
  // A level is carried over a gap: 5 + 20, then alpha's 0 plus beta's earlier 20, then 0 + 0. The
  // zeros of `alive` could not show this.
  EXPECT_EQ(series["waiting"], nlohmann::json::parse("[25, 20, 0]"));
  EXPECT_EQ(series["residentBytes"], nlohmann::json::parse("[1500, 2500, 3700]"));
  // Percentiles cannot be added, so the larger one is kept: 9.0 over 4.0, and 6.0 over 1.0. Beta's
  // 9.0 is not carried into second 2, where alpha has null, so the result is null.
  EXPECT_EQ(series["frameP99Ms"], nlohmann::json::parse("[9.0, null, 6.0]"));
  EXPECT_EQ(series["routes"]["board.echo"]["p99Ms"], nlohmann::json::parse("[1.0, null, 5.0]"));
  EXPECT_EQ(series["routes"]["board.echo"]["networkP99Ms"], nlohmann::json::parse("[0.1, null, 0.5]"));

  // The table reads as the program's: a line a cause, the network's columns.
  EXPECT_NE(m.out.find("  14 clients failed: the server closed the connection (clients 1, 3, 4, 5, 6, 7, 8, 9, 10, "
                       "11, ...)\n"),
            std::string::npos)
      << m.out;
  EXPECT_NE(m.out.find("net p99"), std::string::npos) << m.out;

  // Merged again with itself, everything doubles but the seconds.
  auto again = Write("again.json", j.dump());
  // The same path twice counts as two reports; inputs are not checked for duplicates.
  Merge m2 = Run(again.string() + " " + again.string());
  ASSERT_EQ(m2.code, 0) << m2.out;
  EXPECT_EQ(m2.merged["failureGroups"][0]["count"], 28);
  EXPECT_EQ(m2.merged["series"]["seconds"], series["seconds"]);
  EXPECT_EQ(m2.merged["series"]["alive"], nlohmann::json::parse("[4, 18, 76]"));
  EXPECT_EQ(m2.merged["routes"][0]["networkLatencyMs"]["count"], 40);
}

// The other tests build their input by hand in Report. This one feeds the script a report from the
// real program, so a change of format in either shows up here.
TEST_F(SwarmMergeTest, ReadsWhatTheProgramWrites) {
  bc::test::ProjectDir p("boardcore-swarm-merge-project");
  // In Lua this gives 4 for client 1 and 0 for the others: one failure and two clean ends, hence
  // exit code 1 from the program below.
  p.Main("Engine.Application.Quit(Engine.Application.clientNumber == 1 and 4 or 0)");
  const fs::path report = dir_ / "real.json";
  auto run = bc::test::RunProgram("swarm " + p.Dir() + " --clients 3 --ramp 0 --no-progress --report " + report.string());
  ASSERT_EQ(run.code, 1) << run.out;
  // One report given twice doubles its numbers: 3 clients become 6, 2 ended become 4, 1 failed
  // becomes 2.
  Merge m = Run(report.string() + " " + report.string());
  ASSERT_EQ(m.code, 0) << m.out;
  EXPECT_EQ(m.merged["clients"], 6);
  EXPECT_EQ(m.merged["outcome"]["ended"], 4);
  EXPECT_EQ(m.merged["outcome"]["failed"], 2);
  EXPECT_EQ(m.merged["failures"][0]["reason"], "quit with exit code 4");
}

TEST_F(SwarmMergeTest, RefusesWhatIsNotAReport) {
  auto bad = Write("bad.json", R"({"format": "something else"})");
  auto broken = Write("broken.json", "{ not json");
  // Three ways to be refused: valid JSON of another format, text that is not JSON, and a file that
  // was not written.
  for (const fs::path& f : {bad, broken, dir_ / "missing.json"}) {
    Merge m = Run(f.string());
    // The Lua interpreter itself exits with 1 on an uncaught error, so 2 shows that the script
    // handled the problem and chose the code.
    EXPECT_EQ(m.code, 2) << m.out;
    EXPECT_NE(m.out.find(f.filename().string()), std::string::npos) << m.out;
  }
}

}  // namespace
