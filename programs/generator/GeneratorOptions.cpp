#include "GeneratorOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "Failure.h"
#include "FieldSplitter.h"

namespace {

[[noreturn]] void failOption(const std::string& what, std::string_view option) {
  throw Failure(Failure::badInput, what, printable(option));
}

template <typename Unsigned>
Unsigned parseWhole(std::string_view option, std::string_view text, Unsigned least) {
  Unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least) {
    failOption("expected a whole number of at least " + std::to_string(least) + ", found '" +
                   printable(text) + "'",
               option);
  }
  return value;
}

double parseNonNegative(std::string_view option, std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0) {
    failOption("expected a finite number of at least 0, found '" + printable(text) + "'", option);
  }
  return value;
}

UncertaintyModel::Shape parseShape(std::string_view option, std::string_view text) {
  if (text == "uniform") return UncertaintyModel::Shape::uniform;
  if (text == "gaussian") return UncertaintyModel::Shape::gaussian;
  failOption("expected uniform or gaussian, found '" + printable(text) + "'", option);
}

UncertainDatasetWriter::SampleCentre parseSampleCentre(std::string_view option,
                                                       std::string_view text) {
  if (text == "reported") return UncertainDatasetWriter::SampleCentre::reported;
  if (text == "exact") return UncertainDatasetWriter::SampleCentre::exact;
  failOption("expected reported or exact, found '" + printable(text) + "'", option);
}

Scale parseScale(std::string_view option, std::string_view text) {
  if (text == "none") return Scale::none;
  if (text == "minmax") return Scale::minmax;
  if (text == "zscore") return Scale::zscore;
  failOption("expected none, minmax or zscore, found '" + printable(text) + "'", option);
}

std::vector<std::string> parseColumnList(std::string_view option, std::string_view text) {
  std::vector<std::string> columns;
  for (size_t start = 0;;) {
    const size_t comma = std::min(text.find(',', start), text.size());
    columns.emplace_back(text.substr(start, comma - start));
    if (columns.back().empty()) {
      failOption(
          "expected comma-separated column names or numbers, found '" + printable(text) + "'",
          option);
    }
    if (comma == text.size()) return columns;
    start = comma + 1;
  }
}

// A dataset name becomes three file names in rundm.ini, whose readers split words at
// whitespace, and the files go into the output directory, not elsewhere.
void checkName(const std::string& name, const char* source) {
  bool plain = !name.empty() && name != "." && name != "..";
  for (const char c : name) plain = plain && static_cast<unsigned char>(c) > 0x20 && c != '/';
  if (!plain) {
    throw Failure(Failure::badInput,
                  std::string("dataset name ") + source +
                      " must be non-empty, without blanks, control characters or '/'",
                  "'" + printable(name) + "'");
  }
}

struct OptionState {
  GeneratorOptions options;
  bool pointsGiven = false, dimensionGiven = false, spreadGiven = false;
  bool radiusGiven = false, relativeRadiusGiven = false;
};

enum class Arity { flag, value, unknown };

Arity arityOf(std::string_view option) {
  for (const std::string_view flag :
       {"--synthetic", "--skip-incomplete", "--write-config", "--help"}) {
    if (option == flag) return Arity::flag;
  }
  for (const std::string_view valued :
       {"--input", "--columns", "--label-column", "--scale", "--points", "--dimension", "--spread",
        "--clusters", "--model", "--radius", "--relative-radius", "--samples", "--samples-around",
        "--seed", "--name", "--output-dir"}) {
    if (option == valued) return Arity::value;
  }
  return Arity::unknown;
}

void apply(OptionState& state, std::string_view option, std::string_view value) {
  GeneratorOptions& o = state.options;
  if (option == "--input") {
    o.inputFile = std::string(value);
    if (o.inputFile.empty()) failOption("expected a file name", option);
  } else if (option == "--columns") {
    o.columns.coordinates = parseColumnList(option, value);
  } else if (option == "--label-column") {
    o.columns.label = std::string(value);
    if (o.columns.label.empty()) failOption("expected a column name or number", option);
  } else if (option == "--skip-incomplete") {
    o.columns.skipIncomplete = true;
  } else if (option == "--scale") {
    o.scale = parseScale(option, value);
  } else if (option == "--synthetic") {
    o.synthetic = true;
  } else if (option == "--points") {
    o.points = parseWhole<uint32_t>(option, value, 1);
    state.pointsGiven = true;
  } else if (option == "--dimension") {
    o.dimension = parseWhole<uint32_t>(option, value, 1);
    state.dimensionGiven = true;
  } else if (option == "--spread") {
    o.spread = parseNonNegative(option, value);
    state.spreadGiven = true;
  } else if (option == "--clusters") {
    o.clusters = parseWhole<uint32_t>(option, value, 1);
    o.clustersGiven = true;
  } else if (option == "--model") {
    o.shape = parseShape(option, value);
  } else if (option == "--radius") {
    o.radius = parseNonNegative(option, value);
    o.radiusRelative = false;
    state.radiusGiven = true;
  } else if (option == "--relative-radius") {
    o.radius = parseNonNegative(option, value);
    o.radiusRelative = true;
    state.relativeRadiusGiven = true;
  } else if (option == "--samples") {
    o.samples = parseWhole<uint32_t>(option, value, 1);
  } else if (option == "--samples-around") {
    o.samplesAround = parseSampleCentre(option, value);
  } else if (option == "--seed") {
    o.seed = parseWhole<uint64_t>(option, value, 0);
  } else if (option == "--name") {
    o.name = std::string(value);
    checkName(o.name, "given by --name");
  } else if (option == "--output-dir") {
    o.outputDirectory = std::string(value);
    if (o.outputDirectory.empty()) failOption("expected a directory name", option);
  } else if (option == "--write-config") {
    o.writeConfiguration = true;
  }
}

void checkCombination(const OptionState& state) {
  const GeneratorOptions& o = state.options;
  if (o.synthetic == !o.inputFile.empty()) {
    throw Failure(Failure::badInput, "give exactly one of --input FILE and --synthetic",
                  "command line");
  }
  if (!o.synthetic && (state.pointsGiven || state.dimensionGiven || state.spreadGiven)) {
    throw Failure(Failure::badInput, "--points, --dimension and --spread need --synthetic",
                  "command line");
  }
  if (o.synthetic &&
      (!o.columns.coordinates.empty() || !o.columns.label.empty() || o.columns.skipIncomplete)) {
    throw Failure(Failure::badInput, "--columns, --label-column and --skip-incomplete need --input",
                  "command line");
  }
  if (state.radiusGiven && state.relativeRadiusGiven) {
    throw Failure(Failure::badInput, "give at most one of --radius and --relative-radius",
                  "command line");
  }
  if (o.writeConfiguration && !o.synthetic && !o.clustersGiven) {
    throw Failure(Failure::badInput,
                  "--write-config with --input needs --clusters K for the file k", "command line");
  }
}

}  // namespace

GeneratorOptions GeneratorOptions::parse(const std::vector<std::string_view>& arguments) {
  OptionState state;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.substr(0, 2) != "--" || argument.size() == 2) {
      failOption("unexpected argument (options start with --; see --help)", argument);
    }
    const size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    std::string_view value;
    const Arity arity = arityOf(option);
    if (arity == Arity::unknown) failOption("unknown option (see --help)", option);
    if (arity == Arity::flag) {
      if (equals != std::string_view::npos) failOption("option takes no value", option);
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      failOption("missing value", option);
    }
    if (option == "--help") {
      state.options.help = true;
      return state.options;
    }
    apply(state, option, value);
  }
  checkCombination(state);
  if (state.options.name.empty())
    checkName(state.options.datasetName(), "taken from the input file");
  return state.options;
}

std::string GeneratorOptions::datasetName() const {
  if (!name.empty()) return name;
  if (synthetic) return "synthetic";
  return std::filesystem::path(inputFile).stem().string();
}

const char* GeneratorOptions::usage() {
  return R"(Usage: ravlek-gen (--input FILE | --synthetic) [options]

Makes the three datasets of the accuracy experiment from exact points: NAME.data (each
point an uncertain object of S samples), NAME.real (the exact points) and NAME.rand (the
reported positions), one sample per object in the last two. The reported position is the
exact point plus an offset drawn from the uncertainty model.

Exact points:
  --input FILE          a table of numeric columns (separated by commas, semicolons or
                        blanks) or an ARFF file. A first row without any number names
                        the columns; a first row of counts (rows, features, class names)
                        is read as a header too, and its last column is the class. A
                        column without any number is skipped, with a note; in the other
                        columns every value, in the first row as in the rest, must be a
                        number or missing (empty or '?')
  --columns LIST        the coordinates, in this order: comma-separated column names or
                        numbers from 1 (default: every column that holds numbers)
  --label-column C      a class column (name or number from 1): no coordinate, its value
                        per object written to NAME.labels, one line per object
  --skip-incomplete     leave out rows with a missing value in a chosen column, with a
                        note (default: refuse them)
  --synthetic           points from Gaussian clusters with centres in the unit cube
  --points N            number of synthetic points (default 1000)
  --dimension D         dimension of the synthetic points (default 2)
  --spread SD           standard deviation around each centre (default 0.05)
  --clusters K          number of synthetic clusters (default 3), and the K for k
  --scale none|minmax|zscore  rescale each column first: not at all (default), onto
                        [0, 1], or to mean 0 and standard deviation 1; --radius is then
                        in scaled units and --relative-radius a fraction of the scaled
                        range (so under minmax r = F)

Uncertainty model, per coordinate:
  --model uniform|gaussian  uniform in [-r, r], or Gaussian with standard deviation r
                            (default uniform)
  --radius R            r = R for every column
  --relative-radius F   r = F times the column's range (default 0.05)
  --samples S           samples per uncertain object (default 10)
  --samples-around reported|exact
                        reported (default): the samples are drawn from the model around
                        the reported position. exact: they are drawn around the exact
                        point, and the reported position is one more such draw, as when
                        one of repeated measurements is reported; real and rand are the
                        same under both
  --seed N              seed of the random stream (default 1); the same seed gives the
                        same files on every platform

Output:
  --name NAME           dataset name (default: the input file's name without its
                        extension, or "synthetic")
  --output-dir DIR      directory of the files, created if missing (default: .)
  --write-config        also write rundm.ini (the three dataset names) and k (K); with
                        --input this needs --clusters
  --help                print this text
)";
}
