/*
 * Declares the generator's command line and turns a parsed one into GeneratorOptions. `from`
 * starts with the defaults, lets the read functions overwrite what was given, and checks which
 * options may go together. The order matters: the conversion settings copy the columns and the
 * scale read earlier, and a name taken from the input file is checked last. Conflicts are refused
 * with a message instead of being ignored.
 */
#include "GeneratorOptions.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "Failure.h"
#include "FieldSplitter.h"

namespace {

// Entries with nullptr take no value and are read with has(); the others name the form of their
// value. An option added here has no effect until a read function below asks for it by the same
// name, and the words of a choice must match the list passed to choiceValue there.
const OptionSpec options[] = {
    {"input", 0, "FILE",
     "the exact points: a table of numeric columns\n"
     "(separated by commas, semicolons or blanks) or\n"
     "an ARFF file; see Tables below"},
    {"columns", 0, "LIST",
     "the coordinates, in this order: comma-separated\n"
     "column names or numbers from 1 (default: every\n"
     "column that holds numbers)"},
    {"label-column", 0, "C",
     "a class column (name or number): no coordinate;\n"
     "its value per object goes to NAME.labels, one\n"
     "line per object"},
    {"skip-incomplete", 0, nullptr,
     "leave out rows with a missing value in a chosen\n"
     "column, with a note (default: refuse them)"},
    {"convert", 0, nullptr,
     "write the --input table as one dataset, NAME.data,\n"
     "without noise: its points, or its samples with\n"
     "--format samples, read as the clustering programs\n"
     "read a table (clustering either gives the same\n"
     "result file)"},
    {"format", 0, "points|samples|auto",
     "--convert: one row per object (points) or per\n"
     "sample (samples); auto (the default): samples\n"
     "when an object column is named or found"},
    objectColumnOption,
    weightColumnOption,
    {"synthetic", 0, nullptr,
     "the exact points from Gaussian clusters with\n"
     "centres in the unit cube"},
    {"points", 0, "N", "number of synthetic points (default 1000)"},
    {"dimension", 0, "D", "dimension of the synthetic points (default 2)"},
    {"spread", 0, "SD", "standard deviation around each centre\n(default 0.05)"},
    {"clusters", 0, "K", "number of synthetic clusters (default 3), and\nthe K for k"},
    {"scale", 0, "none|minmax|zscore",
     "rescale each column first: not at all (the\n"
     "default), onto [0, 1], or to mean 0 and standard\n"
     "deviation 1; --radius is then in scaled units and\n"
     "--relative-radius a fraction of the scaled range\n"
     "(so under minmax r = F)"},
    {"model", 0, "uniform|gaussian",
     "the offset of each coordinate: uniform in [-r, r]\n"
     "(the default) or Gaussian with standard\n"
     "deviation r"},
    {"radius", 0, "R", "r = R for every column"},
    {"relative-radius", 0, "F", "r = F times the column's range (default 0.05)"},
    {"samples", 0, "S", "samples per uncertain object (default 10)"},
    {"samples-around", 0, "reported|exact",
     "reported (the default): the samples are drawn\n"
     "from the model around the reported position.\n"
     "exact: they are drawn around the exact point,\n"
     "and the reported position is one more such draw,\n"
     "as when one of repeated measurements is\n"
     "reported; real and rand are the same under both"},
    {"seed", 0, "N",
     "seed of the random stream (default 1); a seed\n"
     "gives the same files on every platform"},
    {"name", 0, "NAME",
     "dataset name (default: the input file's name\n"
     "without its extension, or \"synthetic\")"},
    {"output-dir", 0, "DIR", "directory of the files, created if missing\n(default: .)"},
    {"write-config", 0, nullptr,
     "also write rundm.ini (the three dataset names)\n"
     "and k (K); with --input this needs --clusters"},
};

const char* const description =
    "Makes the three datasets of the accuracy experiment from exact points, which come\n"
    "from --input FILE or --synthetic: NAME.data (each point an uncertain object of S\n"
    "samples), NAME.real (the exact points) and NAME.rand (the reported positions), one\n"
    "sample per object in the last two. The reported position is the exact point plus an\n"
    "offset drawn from the uncertainty model. With --convert it writes the table as one\n"
    "dataset instead, NAME.data, with no noise added.\n";

const char* const epilogue =
    "Tables: a first row in which no field is a number names the columns; a first row of\n"
    "counts (rows, features, class names) is read as a header too, and its last column is\n"
    "the class. A column without any number is skipped, with a note; in the other columns\n"
    "every value, in the first row as in the rest, must be a number or missing (empty or\n"
    "'?').\n"
    "\n"
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written.\n";

// Serves as the upper bound where only the lower one matters: no finite double exceeds it, but
// infinity does.
constexpr double largest = std::numeric_limits<double>::max();

// A dataset name becomes three file names in rundm.ini, whose readers split words at
// whitespace, and the files go into the output directory, not elsewhere.
void checkName(const std::string& name, const char* source) {
  bool plain = !name.empty() && name != "." && name != "..";
  // The cast matters where char is signed: the bytes of a UTF-8 letter, such as 0xC3 0xA9, would
  // be negative there and fail the comparison. The blank is 0x20 itself, so "a b" is refused.
  for (const char c : name) plain = plain && static_cast<unsigned char>(c) > 0x20 && c != '/';
  if (!plain) {
    throw Failure(Failure::badInput,
                  std::string("dataset name ") + source +
                      " must be non-empty, without blanks, control characters or '/'",
                  "'" + printable(name) + "'");
  }
}

// Options not given keep the defaults already in `o`. An input that was not given becomes an empty
// string, which checkCombination and datasetName rely on.
void readInput(const CommandLine& line, GeneratorOptions& o) {
  o.inputFile = line.nonEmptyText("input").value_or("");
  if (const auto columns = line.text("columns")) o.columns.coordinates = parseColumnList(*columns);
  o.columns.label = line.nonEmptyText("label-column").value_or("");
  o.columns.skipIncomplete = line.has("skip-incomplete");
  o.synthetic = line.has("synthetic");
  o.points = line.unsignedValue("points", 1).value_or(o.points);
  o.dimension = line.unsignedValue("dimension", 1).value_or(o.dimension);
  o.spread = line.numberValue("spread", 0, largest).value_or(o.spread);
  o.clusters = line.unsignedValue("clusters", 1).value_or(o.clusters);
  // Kept apart from the number, because `clusters` has a default and cannot tell whether the user
  // chose it; --write-config with --input depends on that.
  o.clustersGiven = line.has("clusters");
  const auto scale = line.choiceValue("scale", {"none", "minmax", "zscore"});
  // choiceValue gives the position in the list above, so the list and this chain have to change
  // together: "minmax" is 1, and whatever is neither 0 nor 1 becomes zscore.
  if (scale) o.scale = *scale == 0 ? Scale::none : *scale == 1 ? Scale::minmax : Scale::zscore;
}

void readUncertainty(const CommandLine& line, GeneratorOptions& o) {
  // An empty optional never equals 1u, so leaving out --model and giving "uniform" both keep the
  // default shape.
  if (line.choiceValue("model", {"uniform", "gaussian"}) == 1u) {
    o.shape = UncertaintyModel::Shape::gaussian;
  }
  // Both options share one number, and radiusRelative tells which meaning it has: --radius 0.3 is
  // 0.3 in every column, while --relative-radius 0.3 is 3 in a column with range 10. If both are
  // given the second overwrites the first here, but checkCombination then refuses the pair.
  if (const auto radius = line.numberValue("radius", 0, largest)) {
    o.radius = *radius;
    o.radiusRelative = false;
  }
  if (const auto fraction = line.numberValue("relative-radius", 0, largest)) {
    o.radius = *fraction;
    o.radiusRelative = true;
  }
  o.samples = line.unsignedValue("samples", 1).value_or(o.samples);
  if (line.choiceValue("samples-around", {"reported", "exact"}) == 1u) {
    o.samplesAround = UncertainDatasetWriter::SampleCentre::exact;
  }
  o.seed = line.unsigned64Value("seed").value_or(o.seed);
}

void readOutput(const CommandLine& line, GeneratorOptions& o) {
  // Read with text and then checked, so that an explicit empty name is refused. After this
  // function an empty o.name can only mean that --name was not given, which `from` uses.
  if (const auto name = line.text("name")) {
    o.name = *name;
    checkName(o.name, "given by --name");
  }
  o.outputDirectory = line.nonEmptyText("output-dir").value_or(o.outputDirectory);
  o.writeConfiguration = line.has("write-config");
}

// Fills the table settings in every run but checks the conversion rules only where they apply.
// Runs after readInput, whose columns and scale it copies.
void readConversion(const CommandLine& line, GeneratorOptions& o) {
  o.convert = line.has("convert");
  if (const auto format = line.choiceValue("format", {"points", "samples", "auto"})) {
    constexpr TableFormat formats[] = {TableFormat::points, TableFormat::samples,
                                       TableFormat::automatic};
    o.table.format = formats[*format];
  } else {
    o.table.format = TableFormat::automatic;
  }
  // Set even without --format, since the format has been settled above, as automatic if need be.
  o.table.formatGiven = true;
  o.table.columns.coordinates = o.columns.coordinates;
  o.table.columns.skipIncomplete = o.columns.skipIncomplete;
  // The object column takes the label's place in the table's column choice; the two fields after
  // it give the option and the role that go with it.
  o.table.columns.label = line.nonEmptyText("object-column").value_or("");
  o.table.columns.labelOption = "--object-column";
  o.table.columns.labelRole = "object";
  o.table.columns.weight = line.nonEmptyText("weight-column").value_or("");
  o.table.scale = o.scale;
  const bool tableOptions =
      line.has("format") || line.has("object-column") || line.has("weight-column");
  // Refused so that a user who forgot --convert does not get noisy datasets with these options
  // silently dropped.
  if (tableOptions && !o.convert) {
    throw Failure(Failure::badInput, "--format, --object-column and --weight-column need --convert",
                  "command line");
  }
  if (!o.convert) return;
  // Catches --convert together with --synthetic; a command line with neither source has already
  // failed in checkCombination.
  if (o.inputFile.empty()) {
    throw Failure(Failure::badInput, "--convert needs --input FILE", "command line");
  }
  // Asks the command line and not `o`, where a default looks the same as a given value. --columns,
  // --skip-incomplete, --scale, --name and --output-dir are not in the list, as they still apply
  // to a conversion.
  for (const char* noise : {"model", "radius", "relative-radius", "samples", "samples-around",
                            "seed", "label-column", "write-config", "clusters"}) {
    if (line.has(noise)) {
      throw Failure(Failure::badInput,
                    std::string("--") + noise + " has no part in --convert, which adds no noise",
                    "command line");
    }
  }
}

void checkCombination(const CommandLine& line, const GeneratorOptions& o) {
  // Compares "synthetic" with "an input was given": equal means both (true, true) or neither
  // (false, false), and either case is an error.
  if (o.synthetic == !o.inputFile.empty()) {
    throw Failure(Failure::badInput, "give exactly one of --input FILE and --synthetic",
                  "command line");
  }
  if (!o.synthetic && (line.has("points") || line.has("dimension") || line.has("spread"))) {
    throw Failure(Failure::badInput, "--points, --dimension and --spread need --synthetic",
                  "command line");
  }
  if (o.synthetic &&
      (line.has("columns") || line.has("label-column") || o.columns.skipIncomplete)) {
    throw Failure(Failure::badInput, "--columns, --label-column and --skip-incomplete need --input",
                  "command line");
  }
  if (line.has("radius") && line.has("relative-radius")) {
    throw Failure(Failure::badInput, "give at most one of --radius and --relative-radius",
                  "command line");
  }
  // Synthetic points need no explicit K, because the default is also the number of clusters
  // generated. For an input file, the default 3 would land in the file k without anyone having
  // chosen it.
  if (o.writeConfiguration && !o.synthetic && !o.clustersGiven) {
    throw Failure(Failure::badInput,
                  "--write-config with --input needs --clusters K for the file k", "command line");
  }
}

}  // namespace

ProgramSpec GeneratorOptions::programSpec() {
  // The option table and both texts have static storage, so they outlive the returned spec.
  return ProgramSpec{"ravlek-gen", "", description, 0, options, epilogue};
}

GeneratorOptions GeneratorOptions::from(const CommandLine& line) {
  GeneratorOptions o;
  readInput(line, o);
  readUncertainty(line, o);
  readOutput(line, o);
  checkCombination(line, o);
  readConversion(line, o);
  // A name from --name was checked in readOutput, so only a derived one is left. An input "my
  // data.csv" yields "my data", which is refused for its blank; the second argument makes the
  // message say where the name came from.
  if (o.name.empty()) checkName(o.datasetName(), "taken from the input file");
  return o;
}

// A given name wins, even with --synthetic. Otherwise stem() drops the directory and the last
// extension only, so "in/a.b.csv" gives "a.b". The sweep also builds its file names on this
// result.
std::string GeneratorOptions::datasetName() const {
  return !name.empty() ? name
         : synthetic   ? "synthetic"
                       : std::filesystem::path(inputFile).stem().string();
}
