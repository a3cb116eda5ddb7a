/*
 * Writes the summary of a run as one line of JSON. JsonObject places the braces, commas and names,
 * jsonString does the quoting, and outputList builds the nested list as text that is then inserted
 * as it is. Without a sample count from a run over processes, the dataset is read through again to
 * get one.
 */
#include "RunSummary.h"

#include <cstdio>
#include <string_view>

#include "OutputFile.h"
#include "UData.h"
#include "UKMeans.h"
#include "UObject.h"

namespace {

// Rewinds first because earlier reading may have left the reader anywhere, and leaves it at the
// end of the dataset. One object serves as the buffer for every record.
uint64_t sampleCount(UData& reader) {
  uint64_t samples = 0;
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) samples += reader.readNext(object).getSampleCount();
  return samples;
}

// The cycle flag is tested first and would win if both were set; a run with neither flag has
// converged.
const char* endOf(const RunReport& report) {
  if (report.stoppedOnCycle) return "cycle";
  if (report.stoppedAtPassLimit) return "pass limit";
  return "converged";
}

// Writes straight to the output, so fields appear in call order and nothing can be taken back. The
// constructor opens the brace but no destructor closes it: close() has to be called once, last. A
// text field a = b and a number n = 2 give {"a":"b","n":2}.
class JsonObject {
 public:
  explicit JsonObject(OutputFile& out) : out(out) { out.put('{'); }
  void text(const char* name, std::string_view value) { key(name), out.put(jsonString(value)); }
  template <typename Number>
  void number(const char* name, Number value) {
    key(name);
    out.putNumber(value);
  }
  // The value must already be valid JSON, as outputList's is; text() would turn it into a quoted
  // string.
  void raw(const char* name, std::string_view value) { key(name), out.put(value); }
  void close() { out.put("}"); }

 private:
  void key(const char* name) {
    if (!first) out.put(',');
    first = false;
    out.put(jsonString(name));
    out.put(':');
  }
  OutputFile& out;
  bool first = true;
};

}  // namespace

std::string outputList(std::initializer_list<const OutputFile*> outputs) {
  std::string list = "[";
  for (const OutputFile* output : outputs) {
    if (output == nullptr) continue;
    // A size above 1 means an entry already follows the "[", so skipped null outputs leave no
    // stray comma. With no outputs the result is "[]".
    if (list.size() > 1) list += ',';
    list += "{\"file\":" + jsonString(output->getFileName()) +
            ",\"bytes\":" + std::to_string(output->getChecksum().getByteCount()) +
            ",\"cksum\":" + std::to_string(output->getChecksum().value()) + "}";
  }
  return list + "]";
}

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters; as unsigned they are copied unchanged, which keeps UTF-8 text whole.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void writeSummary(OutputFile& out, const RunSummary& s,
                  std::initializer_list<const OutputFile*> outputs) {
  // Counted before the opening brace is written, so a read that fails here leaves no half-written
  // object.
  const uint64_t samples = s.processes > 0 ? s.datasetSamples : sampleCount(s.reader);
  JsonObject json(out);
  json.text("program", s.program);
  // The variant is a single char without a terminator, hence the view of length 1.
  json.text("variant", std::string_view(&s.variant, 1));
  json.text("variant_name", s.variantName);
  json.text("dataset", s.dataset);
  json.number("objects", s.reader.getDatasetObjectCount());
  json.number("samples", samples);
  json.number("dimension", s.reader.getDimension());
  json.number("k_asked", s.report.requestedK);
  json.number("k_used", s.run.getK());
  json.text("seeding", s.settings.seeding == Seeding::kMeansPlusPlus ? "kmeans++" : "first");
  json.number("seed", s.settings.seed);
  json.number("restarts", s.settings.restarts);
  json.number("threads", s.settings.threads);
  if (s.processes > 0) json.number("processes", s.processes);
  json.number("passes", s.report.passes);
  json.text("ended", endOf(s.report));
  json.number("total_cost", s.run.getTotalCost());
  json.number("wall_seconds", s.wallSeconds);
  json.number("clock_ticks", s.clockTicks);
  if (s.report.pruneCount) json.number("prune_count", *s.report.pruneCount);
  json.raw("outputs", outputList(outputs));
  json.close();
  out.put('\n');
}
