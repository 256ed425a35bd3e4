/*
 * Turns a list of finished script tests into one JUnit XML string and writes it to disk. JUnitXml
 * groups the cases by file and sums them with Totals, once for the whole run and once per file,
 * since the counts stand in opening tags and must be known before the cases are written. Names,
 * messages and tracebacks pass through XmlEscaped on their way in. WriteJUnit builds the text into
 * a neighbouring temporary file and renames it into place, so a failed write leaves an earlier
 * report as it was.
 */
#include "app/testing/junit_report.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace bc::app {
namespace {

// XML 1.0 has no way to carry most control characters, escaped or not; they become U+FFFD.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  // Unsigned on purpose: where char is signed, the bytes of UTF-8 text from 0x80 up would be
  // negative, pass the c < 0x20 test below and be replaced.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // The three bytes are U+FFFD in UTF-8, so an escape byte 0x1B from coloured output becomes
        // one replacement character. Newline, tab and carriage return are allowed in XML and stay.
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') out += "\xEF\xBF\xBD";
        else out += static_cast<char>(c);
    }
  }
  return out;
}

// Three decimals, so 1.5 becomes "1.500"; snprintf cuts the text to the buffer instead of
// overrunning it.
std::string XmlSeconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

// Running sums for one opening tag. Passed tests have no count of their own: they are tests minus
// failures minus skipped.
struct Totals {
  int tests = 0, failures = 0, skipped = 0;
  double seconds = 0;
  void Add(const ScriptTestCase& c) {
    ++tests;
    // The comparison adds 1 or 0.
    failures += c.status == ScriptTestCase::Status::Failed;
    skipped += c.status == ScriptTestCase::Status::Skipped;
    seconds += c.seconds;
  }
  std::string Attributes() const {
    return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + XmlSeconds(seconds) + "\"";
  }
};

}  // namespace

std::string JUnitXml(const std::vector<ScriptTestCase>& cases) {
  // Holds pointers into the caller's vector, which stays unchanged while the text is built.
  std::map<std::string, std::vector<const ScriptTestCase*>> byFile;
  // The map sorts by name, so this list keeps the files in the order they first appear. Cases from
  // a, b, a give suite a with two tests, then suite b with one.
  std::vector<std::string> order;
  Totals all;
  for (const auto& c : cases) {
    // Has to come before the next line, whose operator[] creates the entry and would make each
    // file look already known.
    if (!byFile.count(c.file)) order.push_back(c.file);
    byFile[c.file].push_back(&c);
    all.Add(c);
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"boardcore test\" " + all.Attributes() + ">\n";
  for (const auto& file : order) {
    Totals suite;
    // A first pass over the file's cases, because the suite's tag carries their sums ahead of the
    // cases themselves.
    for (const auto* c : byFile[file]) suite.Add(*c);
    xml += "  <testsuite name=\"" + XmlEscaped(file) + "\" " + suite.Attributes() + ">\n";
    for (const auto* c : byFile[file]) {
      xml += "    <testcase classname=\"" + XmlEscaped(file) + "\" name=\"" + XmlEscaped(c->name) + "\" file=\"" + XmlEscaped(file) +
             "\" line=\"" + std::to_string(c->line) + "\" time=\"" + XmlSeconds(c->seconds) + "\"";
      // A passed test has no child element, so its tag closes itself and the loop goes on.
      if (c->status == ScriptTestCase::Status::Passed) {
        xml += "/>\n";
        continue;
      }
      xml += ">\n";
      if (c->status == ScriptTestCase::Status::Skipped) {
        xml += "      <skipped message=\"" + XmlEscaped(c->message) + "\"/>\n";
      } else {
        const std::string where = file + ":" + std::to_string(c->line);
        // The attribute is the summary a CI server lists; the whole text is the element's.
        const std::string summary = c->message.substr(0, c->message.find('\n'));
        // The element's text is file:line, then the full message, then the traceback if there is
        // one, each starting on a new line.
        xml += "      <failure message=\"" + XmlEscaped(summary) + "\" type=\"failure\">" + XmlEscaped(where + "\n" + c->message) +
               (c->traceback.empty() ? "" : XmlEscaped("\n" + c->traceback)) + "</failure>\n";
      }
      xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n";
  }
  // With no cases the loops add nothing, and the result is still a complete document with zero
  // counts.
  return xml + "</testsuites>\n";
}

void WriteJUnit(const std::filesystem::path& file, const std::vector<ScriptTestCase>& cases) {
  // Beside the target, so the rename stays within one directory and does not have to cross file
  // systems.
  const std::filesystem::path temporary = file.string() + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << JUnitXml(cases);
    // Closed before the check: buffered bytes may reach the disk only now, and a full disk would
    // otherwise go unnoticed. It also ends the writing before the rename.
    out.close();
    if (!out) {
      std::error_code ec;
      // The error_code form does not throw, so a failed clean-up cannot replace the error reported
      // below.
      std::filesystem::remove(temporary, ec);
      throw std::runtime_error("--junit: cannot write " + file.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    throw std::runtime_error("--junit: cannot write " + file.string() + ": " + ec.message());
  }
}

}  // namespace bc::app
