// Cuts a dataset into P datasets for the P processes of ravlek-mpi --shards, for clusters
// without a shared file system: `ravlek-shard DATASET P` writes DATASET.0 to DATASET.(P-1)
// (-o PREFIX: PREFIX.0, ...), process r's objects in the shares ravlek-mpi cuts, each a
// valid dataset of its own with the objects' text as it was.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Failure.h"
#include "OutputFile.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "ProcessWrapper.h"
#include "ShareCut.h"
#include "TextReader.h"
#include "UData.h"

namespace {

const char* const program = "ravlek-shard";

const OptionSpec options[] = {
    {"output", 'o', "PREFIX", "the shards' names before .0, .1, ... (default:\nDATASET)"},
};

const char* const description =
    "Writes the P shares of DATASET that ravlek-mpi's P processes read (process r the\n"
    "objects r N / P to (r + 1) N / P in file order) as P datasets PREFIX.0 to\n"
    "PREFIX.(P-1), for ravlek-mpi --shards PREFIX. The dataset is read whole and\n"
    "checked first; the shards land together or not at all.\n";

const char* const epilogue =
    "Exit status: 0 done; 2 bad input or options (P above the object count); 3 a shard\n"
    "could not be written; 255 the dataset cannot be opened.\n";

const ProgramSpec programSpec{program, "DATASET P", description, 2, options, epilogue};

// Every object read once, with every check a run makes; nothing is kept or spilled.
void requireValidDataset(const std::string& name) {
  UData::Settings settings;
  settings.spill.enabled = false;
  settings.recordMemory = 0;
  UData reader(name, settings);
  // The starting object only fills the argument of the first readNext; each later call gets the
  // object read before it. The values are thrown away, because the loop is run for the failures
  // that reading can raise.
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) object = reader.readNext(object);
}

// Writes a new header line with the share's own object count, then copies the share's bytes
// unparsed. The offsets must therefore start and end at object boundaries and leave out the
// dataset's own header.
void copyShare(const TextReader& text, const UData::Share& share, uint32_t dimension,
               OutputFile& out) {
  out.put(std::to_string(share.objectCount) + " " + std::to_string(dimension) + "\n");
  // An end offset of 0 means that the share runs to the end of the file.
  const uint64_t end = share.endOffset != 0 ? share.endOffset : text.getFileSize();
  std::vector<char> buffer(size_t{1} << 20);
  // The position advances by what was read, not by what was asked for, so a short read is simply
  // continued. A share from 100 to 2500000 asks for 1048576, 1048576 and 402748 bytes if each read
  // is full.
  for (uint64_t at = share.startOffset; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
    const ssize_t got = text.readAt(at, buffer.data(), want);
    // A read of zero bytes would leave the position where it is and repeat forever, so it ends the
    // cut just as a read error does.
    if (got <= 0) {
      throw Failure(Failure::badInput, "dataset file changed while it was being cut",
                    text.getFileName());
    }
    out.put(std::string_view(buffer.data(), static_cast<size_t>(got)));
    at += static_cast<uint64_t>(got);
  }
}

int runShard(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  if (line.getOperands().size() != 2) {
    throw Failure(Failure::badInput, "expected a dataset and a number of shards", "command line");
  }
  const std::string dataset = line.getOperands()[0];
  const std::string& count = line.getOperands()[1];
  uint32_t parts = 0;
  if (TextReader::parseUnsigned(count, parts) != TextReader::ItemValue::number || parts == 0) {
    throw Failure(Failure::badInput, "expected a number of shards from 1, found '" + count + "'",
                  "command line");
  }
  const std::string prefix = line.nonEmptyText("output").value_or(dataset);
  UData header(dataset);
  // With more shards than objects a share would be empty: for 5 shards of 4 objects, process 0
  // would get objects 0 to 4 / 5 = 0.
  if (parts > header.getDatasetObjectCount()) {
    throw Failure(Failure::badInput,
                  std::to_string(parts) + " shards of " +
                      std::to_string(header.getDatasetObjectCount()) +
                      " objects: every shard needs an object of its own",
                  dataset);
  }
  std::vector<NamedOutput> names;
  for (uint32_t r = 0; r < parts; ++r)
    names.push_back({"a shard", prefix + "." + std::to_string(r)});
  // The names are checked before the full read and before a shard is opened, so a clash is
  // reported early.
  checkOutputPaths(names, dataset);
  requireValidDataset(dataset);
  const std::vector<UData::Share> shares = cutShares(dataset, parts);
  const TextReader text(dataset, Failure::cannotOpen);
  // Held by pointer, each OutputFile stays at its address while the vector grows. The group is
  // declared after the files and so is destroyed before them.
  std::vector<std::unique_ptr<OutputFile>> files;
  OutputGroup group;
  for (uint32_t r = 0; r < parts; ++r) {
    files.push_back(std::make_unique<OutputFile>(names[r].path, "a shard"));
    copyShare(text, shares[r], header.getDimension(), *files.back());
    group.add(*files.back());
  }
  // This check must follow the last copy and precede the commit: a dataset rewritten during the
  // loop could have given shards from two different states.
  if (!text.unchanged()) {
    throw Failure(Failure::badInput, "dataset file changed while it was being cut", dataset);
  }
  group.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(program, [&] {
    const CommandLine line(programSpec, argc, argv);
    return runShard(line);
  });
}
