#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "RunSettings.h"

class OutputFile;
class UData;
class UKMeans;

// What the summary of a finished single run tells.
struct RunSummary {
  const char* program;
  char variant;
  const char* variantName;
  std::string dataset;  // as the messages name it
  UData& reader;
  const UKMeans& run;
  const RunReport& report;
  const RunSettings& settings;
  double wallSeconds;
  long clockTicks;  // the console's "time slash:" value
  // A run over several processes, each reader holding one share: their number (a field of
  // its own) and the dataset's sample count, which no one reader can count.
  uint32_t processes = 0;
  uint64_t datasetSamples = 0;
};

// Writes the summary as one JSON object on one line (the fields are listed in the
// README), and per output its name, size in bytes and cksum checksum. The outputs must
// have kept their checksums (OutputFile::keepChecksum) and be closed; null ones are left
// out. Reads the dataset once more to count its samples (unless it is a run over processes).
void writeSummary(OutputFile& out, const RunSummary& summary,
                  std::initializer_list<const OutputFile*> outputs);

// The text as a JSON string, quotes included: quotes and backslashes escaped, control
// characters as \u escapes.
std::string jsonString(std::string_view text);
// The outputs as a JSON list: per output its name, size in bytes and cksum checksum
// (null ones left out).
std::string outputList(std::initializer_list<const OutputFile*> outputs);
