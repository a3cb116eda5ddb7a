/*
 * Turns the experiment's command line into one checked ExperimentOptions, and holds the option
 * table and help texts. ExperimentOptions::from drives the work: it settles what is swept, rejects
 * options that clash, parses lists and ranges with the parse functions below, has methodsFrom read
 * the added methods, and has generationFrom write a second command line for the generator's own
 * parser. Values not given keep the defaults of the fields. Bad input leaves as a Failure, so a
 * caller does not receive a half-filled result. clusteringSettings then hands on the part that
 * concerns clustering.
 */
#include "ExperimentOptions.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#include "Failure.h"
#include "MessageText.h"
#include "ThreadCount.h"

namespace {

// The names are the keys that from, methodsFrom, checkSweepCombination and generatorOptions look
// up, so renaming one here means renaming it there. The defaults quoted in the help are plain
// text: the experiment's own, such as 10 restarts or 30 seeds, are set by the field initialisers
// of ExperimentOptions and ExperimentMethods and have to be kept in step by hand.
const OptionSpec options[] = {
    {"input", 0, "FILE",
     "exact points from a table or an ARFF file, as\nravlek-gen reads it (needs --clusters)"},
    {"columns", 0, "LIST", "the input's coordinate columns (ravlek-gen)"},
    {"label-column", 0, "C", "the input's class column (ravlek-gen)"},
    {"skip-incomplete", 0, nullptr, "leave out input rows with a missing value"},
    {"scale", 0, "none|minmax|zscore", "rescale the input's columns first"},
    {"synthetic", 0, nullptr, "synthetic exact points (the default without\n--input)"},
    {"points", 0, "N", "synthetic points (default 1000)"},
    {"dimension", 0, "D", "their dimension (default 2)"},
    {"spread", 0, "SD", "their spread around each centre (default 0.05)"},
    {"clusters", 'k', "K", "synthetic clusters and the K of every clustering\n(default 3)"},
    {"model", 0, "uniform|gaussian", "the uncertainty model (default uniform)"},
    {"radius", 0, "R", "the model's radius in every column"},
    {"relative-radius", 0, "F", "the radius as a fraction of each column's range\n(default 0.05)"},
    {"samples", 0, "S", "samples per uncertain object (default 10)"},
    {"samples-around", 0, "exact|reported",
     "where the samples are drawn: around the exact\npoint (the default here) or around the "
     "reported\npoint"},
    {"seed", 0, "N", "the generator's seed, also the seed of k-means++\n(default 1)"},
    {"name", 0, "NAME",
     "the dataset name (default: the input's name\nwithout extension, or "
     "synthetic)"},
    {"shuffle", 0, "SEED",
     "permute the exact points with this seed before\nanything is generated, to show what row "
     "order\ndoes"},
    {"init", 0, "first|kmeans++",
     "how every clustering is seeded (default kmeans++,\nfrom the run's seed)"},
    {"restarts", 0, "N",
     "k-means++ restarts of every clustering, the one of\nlowest total cost kept (default 10)"},
    {"output-dir", 'o', "DIR",
     "the directory of the experiment's files, created\nif missing (default: experiment)"},
    {"sweep", 0, nullptr,
     "run the experiment for every radius of --radii\n(or, with the operand samples, every S "
     "of\n--sample-counts at one radius) with every seed\nof --seeds and report the scores' "
     "means and\nintervals, as a table, CSVs and an SVG chart"},
    {"radii", 0, "LIST",
     "the sweep's relative radii, comma-separated\n(default 0,0.05,0.1,0.15,0.2,0.25,0.3)"},
    {"sample-counts", 0, "LIST", "the samples sweep's S, comma-separated\n(default 1,3,10,30)"},
    {"models", 0, "LIST",
     "the sweep's uncertainty models: reported,exact or\none of them (where the samples lie)"},
    {"seeds", 0, "N", "the sweep's seeds are 1 to N (default 30)"},
    {"measure", 0, "ari|nmi|best-match|class-ari|...",
     "the measure the sweep's chart draws (default ari;\nclass-ari, class-nmi, class-best-match "
     "score\nagainst the classes of --label-column)"},
    {"y-range", 0, "LOW,HIGH", "the chart's y axis (default 0,1)"},
    {"methods", 0, "LIST",
     "also cluster the uncertain dataset with these\n"
     "methods, comma-separated: medoids, fdbscan,\n"
     "worlds (one row each, in a sweep per point)"},
    {"fdbscan-eps", 0, "X", "fdbscan's epsilon (needed with fdbscan)"},
    {"fdbscan-min-pts", 0, "N", "fdbscan's minPts (default 5)"},
    {"fdbscan-threshold", 0, "P", "fdbscan's threshold in (0, 1] (default 0.5)"},
    {"worlds", 0, "M", "the possible worlds of worlds (default 10)"},
    threadsOption,
};

// The options handed on to the generator as it reads them.
const char* const generatorOptions[] = {
    "input",     "columns", "label-column",    "skip-incomplete", "scale",
    "synthetic", "points",  "dimension",       "spread",          "clusters",
    "model",     "radius",  "relative-radius", "samples",         "samples-around",
    "seed",      "name",
};

const char* const description =
    "Runs the accuracy experiment: generates an uncertain dataset, its exact points (real)\n"
    "and the reported points (rand) as ravlek-gen does, clusters the uncertain dataset\n"
    "with each run variant (A to E) and real and rand with variant A, as ravlek-batch\n"
    "does, every clustering seeded alike, scores every clustering against the clustering\n"
    "of the exact points as kestrum --measures does, and prints one table: per clustering\n"
    "the ARI, NMI, best-match share and rank share, the total cost and passes, and for C\n"
    "and E the expected distances computed.\n"
    "\n"
    "Files in DIR: NAME.data, NAME.real, NAME.rand, rundm.ini and k (as ravlek-gen\n"
    "--write-config writes them); NAME.data.A.ret to NAME.data.E.ret, one result file per\n"
    "variant; NAME.real.ret and NAME.rand.ret; run lists runv.A.ini to runv.E.ini naming\n"
    "each variant's result file as the test file, and runv.ini naming variant D's, so\n"
    "that kestrum run in DIR scores that variant. With --sweep: NAME.sweep.csv (means and\n"
    "intervals), NAME.sweep-runs.csv (every run) and NAME.sweep.svg, NAME.sweep-samples.*\n"
    "for the samples sweep, and the last run's files in DIR/sweep-runs.\n";

const char* const epilogue =
    "The options from --input to --name are ravlek-gen's (see ravlek-gen --help).\n"
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written;\n"
    "1 and 255 for the data model's own faults.\n";

// For a fault in how options combine: it is reported against the command line as a whole, where a
// fault in one value names its option. It does not return, so the code after a call may rely on
// the combination being right.
[[noreturn]] void failCombination(const std::string& what) {
  throw Failure(Failure::badInput, what, "command line");
}

// Rebuilds the generator's share of the command line as text and lets GeneratorOptions::from parse
// it, so that parser's rules apply here unchanged. With only --points 500 given, the arguments
// become --points=500, --synthetic, --samples-around=exact and --write-config. The output
// directory and the shuffle seed do not travel this way; ExperimentOptions::from sets them on the
// result.
GeneratorOptions generationFrom(const CommandLine& line) {
  std::vector<std::string> forwarded;
  for (const char* name : generatorOptions) {
    const std::string spelled = std::string("--") + name;
    // An absent option is not forwarded, which leaves its default to the generator.
    if (!line.has(name)) continue;
    // These two take no value and go over bare; the other names in the list have one, joined with
    // = into a single argument. A further flag added to generatorOptions has to be named here as
    // well.
    const bool flag = spelled == "--skip-incomplete" || spelled == "--synthetic";
    forwarded.push_back(flag ? spelled : spelled + "=" + *line.text(name));
  }
  // Added only when no source of points was named. If both were given, the loop has already
  // forwarded both and the generator's parser deals with the pair.
  if (!line.has("input") && !line.has("synthetic")) forwarded.push_back("--synthetic");
  if (!line.has("samples-around")) forwarded.push_back("--samples-around=exact");
  // The directory also holds rundm.ini and k, so that the suite's programs run there too.
  forwarded.push_back("--write-config");
  return GeneratorOptions::from(CommandLine(GeneratorOptions::programSpec(), forwarded));
}

// The list of methods is read first, because it decides which of the remaining options are
// allowed. Without --methods the result has no chosen method and the default parameters.
ExperimentMethods methodsFrom(const CommandLine& line) {
  ExperimentMethods methods;
  if (const std::optional<std::string> list = line.text("methods")) {
    methods.chosen = parseMethods("--methods", *list);
  }
  const auto has = [&](ExperimentMethods::Method method) {
    return std::find(methods.chosen.begin(), methods.chosen.end(), method) != methods.chosen.end();
  };
  // A parameter without its method would have no effect, so it is refused instead of ignored:
  // --fdbscan-eps=0.3 with --methods=medoids fails here.
  for (const char* option : {"fdbscan-eps", "fdbscan-min-pts", "fdbscan-threshold"}) {
    if (line.has(option) && !has(ExperimentMethods::Method::fdbscan)) {
      failCombination(std::string("--") + option + " needs --methods with fdbscan");
    }
  }
  if (line.has("worlds") && !has(ExperimentMethods::Method::worlds)) {
    failCombination("--worlds needs --methods with worlds");
  }
  if (has(ExperimentMethods::Method::fdbscan)) {
    // Epsilon has no usable default. The range given here begins at 0, while epsilon must lie
    // above it, so the test below turns away 0 as well as a missing option, for which the message
    // quotes an empty text.
    const std::optional<double> epsilon =
        line.numberValue("fdbscan-eps", 0, std::numeric_limits<double>::max());
    if (!epsilon || !(*epsilon > 0)) {
      throw Failure(Failure::badInput,
                    "expected fdbscan's epsilon, a number above 0, found '" +
                        printableText(line.text("fdbscan-eps").value_or("")) + "'",
                    "--fdbscan-eps");
    }
    methods.epsilon = *epsilon;
    methods.minPoints = line.unsignedValue("fdbscan-min-pts", 1).value_or(methods.minPoints);
    // Unlike epsilon this may be absent, and then 0.5 stays. The extra test removes the lower end
    // of the range, which leaves (0, 1].
    const std::optional<double> threshold = line.numberValue("fdbscan-threshold", 0, 1);
    if (threshold && !(*threshold > 0)) {
      throw Failure(Failure::badInput,
                    "expected a number above 0 and at most 1, found '" +
                        printableText(*line.text("fdbscan-threshold")) + "'",
                    "--fdbscan-threshold");
    }
    methods.threshold = threshold.value_or(methods.threshold);
  }
  // If the worlds method was not chosen, the option cannot be present at this point, so the
  // default stays.
  methods.worlds = line.unsignedValue("worlds", 1).value_or(methods.worlds);
  return methods;
}

// Looks at which options are present, not at their values. A sweep sets some settings anew for
// each run, so an option that would fix one of them is refused rather than silently overridden.
// overSamples has a meaning only together with sweep.
void checkSweepCombination(const CommandLine& line, bool sweep, bool overSamples) {
  if (sweep) {
    if (line.has("models") && line.has("samples-around")) {
      failCombination(
          "--models sets where the samples lie in each run: give --models, not "
          "--samples-around");
    }
    if (!overSamples && line.has("sample-counts")) {
      failCombination("--sample-counts needs --sweep samples");
    }
    // The two sweeps leave different options free: a samples sweep still accepts --radius or
    // --relative-radius as its one radius, and a radii sweep accepts --samples. Both refuse
    // --seed, since their seeds count up from 1.
    const std::vector<const char*> fixedOptions =
        overSamples ? std::vector<const char*>{"samples", "seed", "radii"}
                    : std::vector<const char*>{"radius", "relative-radius", "seed"};
    for (const char* fixed : fixedOptions) {
      if (!line.has(fixed)) continue;
      if (overSamples) {
        failCombination(std::string("--sweep samples sets the sample count and the seed of each "
                                    "run: give --sample-counts and --seeds, not --") +
                        fixed);
      }
      failCombination(std::string("--sweep sets the relative radius and the seed of each run: "
                                  "give --radii and --seeds, not --") +
                      fixed);
    }
  } else {
    // Options that make sense with and without a sweep, such as --init and --restarts, are left
    // out of this list.
    for (const char* sweepOnly :
         {"radii", "seeds", "measure", "y-range", "sample-counts", "models"}) {
      if (line.has(sweepOnly)) failCombination(std::string("--") + sweepOnly + " needs --sweep");
    }
  }
}

}  // namespace

// --sweep is a flag without a value, so the word after it in "--sweep samples" arrives as an
// operand, the one shown in the usage here.
ProgramSpec ExperimentOptions::programSpec() {
  return ProgramSpec{"ravlek-experiment", "[samples|radii]", description, 1, options, epilogue};
}

// The order of the steps counts: the kind of sweep is settled first because the combination check
// needs it, and the seeding comes before the restarts because it changes their default. The
// generator's options are built near the end and then completed with values read here.
ExperimentOptions ExperimentOptions::from(const CommandLine& line) {
  ExperimentOptions o;
  o.sweep = line.has("sweep");
  if (!line.getOperands().empty()) {
    const std::string& over = line.getOperands().front();
    if (!o.sweep)
      failCombination("'" + printableText(over) + "' is what --sweep sweeps: it needs --sweep");
    // The position in the list becomes the enumerator, so the list must keep the order of
    // SweepOver: "samples" is at 1, as is SweepOver::samples.
    o.sweepOver = static_cast<SweepOver>(parseChoice("--sweep", over, {"radii", "samples"}));
  }
  // Runs before the lists are parsed, so that --radii=x without --sweep is reported as needing
  // --sweep and not as a bad radius.
  checkSweepCombination(line, o.sweep, o.sweepOver == SweepOver::samples);
  if (const std::optional<std::string> counts = line.text("sample-counts")) {
    o.sampleCounts = parseSampleCounts("--sample-counts", *counts);
  }
  if (const std::optional<std::string> models = line.text("models")) {
    o.models = parseModels("--models", *models);
  }
  // The default of 3 clusters in the help suits synthetic points, whose number of clusters is the
  // experiment's to choose; for an input of the user's own, K has to be stated.
  if (line.has("input") && !line.has("clusters")) {
    failCombination("--input needs --clusters K, the number of clusters of every clustering");
  }
  if (const std::optional<std::string> radii = line.text("radii"))
    o.radii = parseRadii("--radii", *radii);
  // The lower bound of 1 means that a sweep has at least one seed to run for each of its points.
  o.seeds = line.unsignedValue("seeds", 1).value_or(o.seeds);
  const std::optional<size_t> init = line.choiceValue("init", {"first", "kmeans++"});
  if (init) o.seeding = *init == 0 ? Seeding::firstSamples : Seeding::kMeansPlusPlus;
  const std::optional<uint32_t> restarts = line.unsignedValue("restarts", 1);
  // Seeding from the first samples starts each run alike, so more than one restart is refused. The
  // 1 set here replaces the default of 10 when --restarts is absent, and an explicit 1 gives the
  // same. So --init=first alone ends with 1, and --init=kmeans++ --restarts=4 with 4.
  if (o.seeding == Seeding::firstSamples) {
    if (restarts && *restarts > 1) {
      throw Failure(Failure::badInput,
                    "restarts from first-sample seeding would all be the same run: --restarts " +
                        std::to_string(*restarts) + " needs --init kmeans++",
                    "--restarts");
    }
    o.restarts = 1;
  }
  o.restarts = restarts.value_or(o.restarts);
  const std::optional<size_t> measure = line.choiceValue(
      "measure", {"ari", "nmi", "best-match", "class-ari", "class-nmi", "class-best-match"});
  // The choices above stand in the order of Measure, and the cast depends on it: "class-ari" is at
  // 3, as is Measure::classAri. A new measure needs the same place in both.
  if (measure) o.measure = static_cast<Measure>(*measure);
  // Positions 3 to 5 are the class measures. An empty optional compares as less than any number,
  // so without --measure the test is false and the default, ari, asks for no class column.
  if (measure >= 3u && !line.has("label-column")) {
    failCombination("--measure " + *line.text("measure") +
                    " scores against the true classes: it needs --label-column");
  }
  if (const std::optional<std::string> range = line.text("y-range")) {
    std::tie(o.yLow, o.yHigh) = parseRange("--y-range", *range);
  }
  o.methods = methodsFrom(line);
  const std::optional<uint64_t> shuffle = line.unsigned64Value("shuffle");
  o.threads = threadCountFrom(line);
  o.outputDirectory = line.nonEmptyText("output-dir").value_or(o.outputDirectory);
  o.generation = generationFrom(line);
  // Has to follow the assignment of generation as a whole, which would overwrite this field and
  // the shuffle seed if they were set earlier.
  o.generation.outputDirectory = o.outputDirectory;
  o.generation.shuffleSeed = shuffle;
  return o;
}

// The seed is left for the caller to set, as it differs from run to run. For options made by from,
// restarts is already 1 when the seeding is from the first samples.
RunSettings ExperimentOptions::clusteringSettings() const {
  RunSettings settings;
  settings.seeding = seeding;
  settings.restarts = restarts;
  settings.threads = threads;
  return settings;
}

// Splits at the first comma and bounds both halves by the largest finite double. "0,1" gives 0 and
// 1, while "1,1" fails because the ends must differ.
std::pair<double, double> parseRange(std::string_view option, std::string_view text) {
  const size_t comma = text.find(',');
  // Throws on each call; the pair is its return type just so that "return fail()" fits the
  // function's own return type.
  const auto fail = [&]() -> std::pair<double, double> {
    throw Failure(Failure::badInput,
                  "expected LOW,HIGH with LOW below HIGH, found '" + printableText(text) + "'",
                  std::string(option));
  };
  if (comma == std::string_view::npos) return fail();
  double low = 0, high = 0;
  // A Failure from parseNumber would speak of one half, so it is replaced by one that quotes the
  // whole text and the expected form.
  try {
    low = parseNumber(option, text.substr(0, comma), -std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max());
    high = parseNumber(option, text.substr(comma + 1), -std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::max());
  } catch (const Failure&) {
    return fail();
  }
  // The negated form would refuse a NaN too, for which every comparison is false.
  if (!(low < high)) return fail();
  return {low, high};
}

namespace {

// Calls `take` with each item of a comma-separated list, empty ones included, in order.
template <class Take>
void forEachListItem(std::string_view text, const Take& take) {
  // For "1,3" the first turn takes "1" up to the comma at 1 and moves start to 2; the second finds
  // no comma, takes "3" and returns. An empty text still yields one empty item, and "1," yields
  // "1" and then an empty one, so a list parser gets to reject them.
  for (size_t start = 0;;) {
    // find gives npos when no comma is left; the minimum turns that into the end of the text,
    // which also marks the last item.
    const size_t comma = std::min(text.find(',', start), text.size());
    take(text.substr(start, comma - start));
    if (comma == text.size()) return;
    start = comma + 1;
  }
}

}  // namespace

// Radii keep their order, and repeated ones are kept too, unlike the names in parseModels and
// parseMethods.
std::vector<double> parseRadii(std::string_view option, std::string_view text) {
  std::vector<double> radii;
  forEachListItem(text, [&](std::string_view item) {
    // The Failure for a single number is replaced by one that shows both the bad item and the list
    // it stands in, since an item alone, above all an empty one, is hard to find in a long list.
    try {
      radii.push_back(parseNumber(option, item, 0, std::numeric_limits<double>::max()));
    } catch (const Failure&) {
      throw Failure(Failure::badInput,
                    "expected comma-separated radii of at least 0, found '" + printableText(item) +
                        "' in '" + printableText(text) + "'",
                    std::string(option));
    }
  });
  return radii;
}

// Works as parseRadii does, with whole numbers from 1: "1,3,10" gives three counts, while "1,0"
// fails at its second item and returns nothing.
std::vector<uint32_t> parseSampleCounts(std::string_view option, std::string_view text) {
  std::vector<uint32_t> counts;
  forEachListItem(text, [&](std::string_view item) {
    try {
      counts.push_back(parseUnsigned(option, item, 1));
    } catch (const Failure&) {
      throw Failure(Failure::badInput,
                    "expected comma-separated sample counts of at least 1, found '" +
                        printableText(item) + "' in '" + printableText(text) + "'",
                    std::string(option));
    }
  });
  return counts;
}

std::vector<UncertainDatasetWriter::SampleCentre> parseModels(std::string_view option,
                                                              std::string_view text) {
  std::vector<UncertainDatasetWriter::SampleCentre> models;
  forEachListItem(text, [&](std::string_view item) {
    // The 2 marks an unknown name. For it centre comes out as exact, which does no harm because
    // the test on model rejects the item before centre is stored.
    const size_t model = item == "reported" ? 0 : item == "exact" ? 1 : 2;
    const auto centre = model == 0 ? UncertainDatasetWriter::SampleCentre::reported
                                   : UncertainDatasetWriter::SampleCentre::exact;
    // The search covers the items taken so far, so "exact,exact" fails at its second item.
    if (model == 2 || std::find(models.begin(), models.end(), centre) != models.end()) {
      throw Failure(Failure::badInput,
                    "expected reported, exact or both, each once, comma-separated, found '" +
                        printableText(item) + "' in '" + printableText(text) + "'",
                    std::string(option));
    }
    models.push_back(centre);
  });
  return models;
}

std::vector<ExperimentMethods::Method> parseMethods(std::string_view option,
                                                    std::string_view text) {
  std::vector<ExperimentMethods::Method> methods;
  forEachListItem(text, [&](std::string_view item) {
    // The accepted names come from keyOf, so the list and the CSV keys cannot drift apart. A new
    // method has to be added here as well as to the enumeration, or its name is refused.
    const auto known = {ExperimentMethods::Method::medoids, ExperimentMethods::Method::fdbscan,
                        ExperimentMethods::Method::worlds};
    const auto method = std::find_if(known.begin(), known.end(),
                                     [&](auto m) { return item == ExperimentMethods::keyOf(m); });
    // The test for an unknown name must come first: it keeps the search for a duplicate from
    // dereferencing the end iterator.
    if (method == known.end() ||
        std::find(methods.begin(), methods.end(), *method) != methods.end()) {
      throw Failure(Failure::badInput,
                    "expected medoids, fdbscan or worlds, each once, comma-separated, found '" +
                        printableText(item) + "' in '" + printableText(text) + "'",
                    std::string(option));
    }
    methods.push_back(*method);
  });
  return methods;
}
