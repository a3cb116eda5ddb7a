// The engine's bindings: the Python package (ravlek/) checks the arguments and gives the
// estimator its manners; everything here takes arrays that are already C-contiguous and
// of the types named, and releases the interpreter while the engine works.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AgreementMeasures.h"
#include "ArrayFit.h"
#include "ArrayRecords.h"
#include "ContingencyTable.h"
#include "DatasetFiles.h"
#include "DatasetRun.h"
#include "Failure.h"
#include "RunVariant.h"
#include "UData.h"

namespace py = pybind11;

namespace {

// A vector handed to numpy without a copy: the array owns it from now on.
template <typename T>
py::array_t<T> arrayOf(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  // The vector moves to the heap so that its buffer keeps its address after this function returns;
  // numpy reads that same buffer.
  auto* owned = new std::vector<T>(std::move(values));
  // The capsule is the array's base object: when the last array or view that refers to it goes,
  // its deleter frees the vector. The deleter gets a bare pointer and casts it back to the vector
  // type it was made from.
  py::capsule release(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  // Passing a base object makes pybind11 wrap the buffer; without one it would copy the values and
  // leave the capsule to free the original.
  return py::array_t<T>(shape, owned->data(), release);
}

// The one-dimensional form, whose length is the vector's own size.
template <typename T>
py::array_t<T> arrayOf(std::vector<T>&& values) {
  // The size is read before the move, since the vector is empty once its contents have gone to the
  // other overload.
  const auto size = static_cast<py::ssize_t>(values.size());
  return arrayOf(std::move(values), {size});
}

// An argument left out in Python (None) becomes a null pointer, which is how SampleArrays marks an
// absent column.
template <typename T>
const T* dataOf(const std::optional<py::array_t<T, py::array::c_style>>& array) {
  return array ? array->data() : nullptr;
}

// X as float32 or float64, C order, rows x columns (the package has made it so).
SampleArrays samplesOf(
    const py::array& x, const std::optional<py::array_t<int64_t, py::array::c_style>>& objects,
    const std::optional<py::array_t<double, py::array::c_style>>& sampleWeights,
    const std::optional<py::array_t<double, py::array::c_style>>& objectWeights) {
  // Only pointers into the numpy buffers are stored here, so the Python arrays must stay alive for
  // as long as the result is used. The callers hold them as arguments for the whole call.
  SampleArrays arrays;
  arrays.rows = static_cast<uint64_t>(x.shape(0));
  arrays.dimension = static_cast<uint32_t>(x.shape(1));
  // Exactly one of floats and doubles is set. Whatever is not float32 is read as float64 with no
  // further check, so another dtype must not get this far.
  if (x.dtype().is(py::dtype::of<float>())) {
    arrays.floats = static_cast<const float*>(x.data());
  } else {
    arrays.doubles = static_cast<const double*>(x.data());
  }
  arrays.objects = dataOf(objects);
  arrays.sampleWeights = dataOf(sampleWeights);
  arrays.objectWeights = dataOf(objectWeights);
  // The count goes along with the pointer because the number of objects is not known until the
  // records are built; it can then be compared with the number of weights.
  arrays.objectWeightCount = objectWeights ? static_cast<uint64_t>(objectWeights->size()) : 0;
  return arrays;
}

// The records and where each row went; the reader needs the records to outlive it.
struct ArrayReader {
  // Optional because the reader can be made only in the constructor's body, after the records it
  // takes over have been built.
  std::optional<UData> reader;
  std::vector<uint64_t> sampleOfRow;
  uint32_t objectCount = 0;

  // The records are a local that ends with this constructor. The object count and the row order
  // are therefore taken out first, and the store last, as takeStore hands the records themselves
  // to the reader.
  explicit ArrayReader(const SampleArrays& arrays) {
    ArrayRecords records(arrays);
    objectCount = records.getObjectCount();
    sampleOfRow = records.getSampleOfRow();
    reader.emplace("X", records.takeStore());
  }

  // Per row, the cluster of its sample.
  std::vector<int32_t> byRow(std::vector<int32_t>&& bySample) const {
    // An empty sampleOfRow stands for rows that are already in sample order, so the labels pass
    // through without a copy.
    if (sampleOfRow.empty()) return std::move(bySample);
    std::vector<int32_t> rows(sampleOfRow.size());
    // Samples of one object lie together in the records, while their rows may be scattered. With
    // sampleOfRow {0, 2, 1, 4, 3}, row 1 takes the label of sample 2 and row 2 that of sample 1.
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = bySample[sampleOfRow[r]];
    return rows;
  }
};

// Needs the interpreter lock, as it builds Python objects. The outcome's vectors are moved out one
// by one into arrays, so the caller can't use them afterwards; the plain numbers are copied.
py::dict describe(FitOutcome&& outcome, const ArrayReader& arrays) {
  py::dict fitted;
  const auto k = static_cast<py::ssize_t>(outcome.clusterCount);
  fitted["cluster_centers"] = arrayOf(std::move(outcome.centroids), {k, outcome.dimension});
  fitted["cluster_costs"] = arrayOf(std::move(outcome.costs));
  fitted["total_cost"] = outcome.totalCost;
  // The engine's sample labels follow the order of the records and are put back into the order of
  // the rows of X. The labels below have one entry per object and need no such step.
  fitted["sample_labels"] = arrayOf(arrays.byRow(std::move(outcome.sampleClusters)));
  fitted["labels"] = arrayOf(std::move(outcome.objectLabels));
  const RunReport& report = outcome.report;
  fitted["passes"] = report.passes;
  fitted["requested_k"] = report.requestedK;
  fitted["stopped_on_cycle"] = report.stoppedOnCycle;
  fitted["stopped_at_pass_limit"] = report.stoppedAtPassLimit;
  fitted["prune_count"] = report.pruneCount;
  fitted["expected_distances"] = report.expectedDistances;
  fitted["kept_restart"] = report.keptRestart;
  fitted["passes_of_all_restarts"] = report.passesOfAllRestarts;
  return fitted;
}

using IdArray = std::optional<py::array_t<int64_t, py::array::c_style>>;
using WeightArray = std::optional<py::array_t<double, py::array::c_style>>;

// Runs in three stages: the Python arguments become plain pointers under the lock, the records are
// built and clustered without it, and the results become Python objects under it again.
py::dict fit(const py::array& x, const IdArray& objects, const WeightArray& sampleWeights,
             const WeightArray& objectWeights, char variant, uint32_t clusterCount,
             bool kMeansPlusPlus, uint64_t seed, uint32_t restarts, uint32_t maxPasses,
             uint32_t threads) {
  RunSettings settings;
  settings.seeding = kMeansPlusPlus ? Seeding::kMeansPlusPlus : Seeding::firstSamples;
  settings.seed = seed;
  settings.restarts = restarts;
  settings.maxPasses = maxPasses;
  settings.threads = threads;
  const SampleArrays arrays = samplesOf(x, objects, sampleWeights, objectWeights);
  // Declared outside the unlocked block because describe still needs its row order after the block
  // ends.
  std::optional<ArrayReader> reader;
  FitOutcome outcome;
  // What the fit adds to the engine's run, for bench/: building the records before it, the
  // labels and the arrays after it.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point built, ran;
  {
    // From here to the end of the block no Python object may be touched. If the engine throws,
    // leaving the block takes the lock again before the exception is translated.
    py::gil_scoped_release released;
    reader.emplace(arrays);
    built = Clock::now();
    outcome = fitRecords(*reader->reader, variant, clusterCount, settings);
    ran = Clock::now();
  }
  const double runSeconds = outcome.runSeconds;
  py::dict fitted = describe(std::move(outcome), *reader);
  const Clock::time_point described = Clock::now();
  py::dict seconds;
  seconds["records"] = std::chrono::duration<double>(built - start).count();
  seconds["run"] = runSeconds;
  // The call to fitRecords covers the engine's run and the labelling after it, so the labels'
  // share is what remains. A call of 2.0 s with a run of 1.9 s leaves 0.1 s.
  seconds["labels"] = std::chrono::duration<double>(ran - built).count() - runSeconds;
  seconds["arrays"] = std::chrono::duration<double>(described - ran).count();
  fitted["seconds"] = seconds;
  return fitted;
}

// Assigns samples to given centroids and returns the same dictionary as fit, but without the
// timings.
py::dict predict(const py::array& x, const IdArray& objects, const WeightArray& sampleWeights,
                 const WeightArray& objectWeights, char variant,
                 const py::array_t<float, py::array::c_style>& centroids, uint32_t threads) {
  const SampleArrays arrays = samplesOf(x, objects, sampleWeights, objectWeights);
  // The centroids are copied row after row into one flat vector; their shape is not passed on,
  // only the values.
  const std::vector<float> seeds(centroids.data(), centroids.data() + centroids.size());
  std::optional<ArrayReader> reader;
  FitOutcome outcome;
  {
    py::gil_scoped_release released;
    reader.emplace(arrays);
    outcome = assignRecords(*reader->reader, variant, seeds, threads);
  }
  return describe(std::move(outcome), *reader);
}

py::dict tableOf(SampleTable&& table) {
  py::dict arrays;
  // Counted before the objects vector is moved into its own array below; afterwards its size would
  // no longer tell the number of samples.
  const auto samples = static_cast<py::ssize_t>(table.objects.size());
  arrays["X"] = arrayOf(std::move(table.coordinates), {samples, table.dimension});
  arrays["objects"] = arrayOf(std::move(table.objects));
  arrays["sample_weight"] = arrayOf(std::move(table.sampleWeights));
  arrays["object_weight"] = arrayOf(std::move(table.objectWeights));
  arrays["object_ids"] = arrayOf(std::move(table.objectIds));
  arrays["sample_ids"] = arrayOf(std::move(table.sampleIds));
  return arrays;
}

py::dict readDataset(const std::string& path) {
  SampleTable table;
  {
    // Reading and parsing work on C++ data alone, so other Python threads can run meanwhile; the
    // table is declared outside the block to survive it.
    py::gil_scoped_release released;
    table = readDatasetFile(path);
  }
  return tableOf(std::move(table));
}

void writeDataset(const std::string& path, const py::array& x, const IdArray& objects,
                  const WeightArray& sampleWeights, const WeightArray& objectWeights) {
  const SampleArrays arrays = samplesOf(x, objects, sampleWeights, objectWeights);
  // The lock must be given up only after samplesOf, which asks the Python arrays for their shape
  // and type. It is held again when the function returns.
  py::gil_scoped_release released;
  writeDatasetFile(path, arrays);
}

py::dict readResult(const std::string& path) {
  ResultTable result;
  {
    py::gil_scoped_release released;
    result = readResultFile(path);
  }
  // Taken before the samples are handed over, because the centroids are shaped with it further
  // down.
  const uint32_t dimension = result.samples.dimension;
  // The result starts as the dictionary a dataset gives and gains the clusters' entries, so both
  // kinds of file share the same keys for their samples.
  py::dict read = tableOf(std::move(result.samples));
  const auto k = static_cast<py::ssize_t>(result.clusterCount);
  read["cluster_centers"] = arrayOf(std::move(result.centroids), {k, dimension});
  read["cluster_costs"] = arrayOf(std::move(result.costs));
  read["total_cost"] = result.totalCost;
  read["sample_labels"] = arrayOf(std::move(result.sampleClusters));
  read["labels"] = arrayOf(std::move(result.objectLabels));
  return read;
}

// Both labellings as numbers from 0 (the package numbers them), one entry per object.
py::dict measures(const py::array_t<int64_t, py::array::c_style>& real,
                  const py::array_t<int64_t, py::array::c_style>& compared,
                  const WeightArray& weights) {
  // The loops run over the length of real, so compared, and weights if given, must have at least
  // as many entries.
  const int64_t* r = real.data();
  const int64_t* c = compared.data();
  const auto objects = static_cast<size_t>(real.size());
  int64_t rows = 0, columns = 0;
  for (size_t i = 0; i < objects; ++i) {
    // The table needs one row more than the highest label: labels 0, 2, 1 give 3 rows. Labels must
    // not be negative, as they become unsigned indices below. With no objects both counts stay 0.
    rows = std::max(rows, r[i] + 1);
    columns = std::max(columns, c[i] + 1);
  }
  ContingencyTable byMass(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
  ContingencyTable byObject(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
  for (size_t i = 0; i < objects; ++i) {
    const auto row = static_cast<uint32_t>(r[i]);
    const auto column = static_cast<uint32_t>(c[i]);
    // The same pair of labels goes into both tables, once with the object's weight and once as 1.
    // An object of weight 2.5 brings 2.5 to byMass and 1 to byObject; without weights the two
    // tables get equal entries.
    byMass.add(row, column, weights ? weights->data()[i] : 1.0);
    byObject.add(row, column, 1.0);
  }
  const AgreementMeasures found = AgreementMeasures::of(byMass, byObject);
  py::dict result;
  result["best_match"] = found.bestMatch;
  result["ari"] = found.adjustedRand;
  result["nmi"] = found.normalisedMutualInformation;
  return result;
}

// A dataset file's run as the programs make it (DatasetRun), its parse timed apart from the
// run, for comparing a fit of arrays with the engine's own run (bench/).
py::dict timeDatasetRun(const std::string& path, char variant, uint32_t clusterCount,
                        uint32_t threads) {
  using Clock = std::chrono::steady_clock;
  // Only the thread count is set; seeding, seed, restarts and pass limit keep the defaults of
  // RunSettings.
  RunSettings settings;
  settings.threads = threads;
  double parseSeconds = 0, runSeconds = 0;
  RunReport report;
  double totalCost = 0;
  {
    py::gil_scoped_release released;
    DatasetRun run(path);
    const Clock::time_point start = Clock::now();
    // The records are loaded explicitly before clustering so that their parse falls between start
    // and parsed. Constructing the run comes before the clock starts and counts in neither time.
    run.getReader().loadRecords(threads);
    const Clock::time_point parsed = Clock::now();
    report = run.cluster(runVariantOf(variant), clusterCount, settings);
    const Clock::time_point ran = Clock::now();
    parseSeconds = std::chrono::duration<double>(parsed - start).count();
    runSeconds = std::chrono::duration<double>(ran - parsed).count();
    // Read inside the block, because the run and its clustering are destroyed at its end.
    totalCost = run.getClustering().getTotalCost();
  }
  py::dict timed;
  timed["parse_seconds"] = parseSeconds;
  timed["run_seconds"] = runSeconds;
  timed["passes"] = report.passes;
  timed["total_cost"] = totalCost;
  return timed;
}

// One tuple per engine variant: its letter, which fit and predict take as their variant argument,
// then its program and its label.
py::list variants() {
  py::list table;
  for (const RunVariant& variant : runVariants) {
    table.append(py::make_tuple(std::string(1, variant.letter), variant.program, variant.label));
  }
  return table;
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
  module.doc() = "The clustering engine of the ravlek suite, on arrays.";
  // The engine's failures keep their one-line message; the kind of exception follows the
  // status: bad input (2) is a ValueError, or a MemoryError when memory ran out; a file that
  // cannot be opened (-1) or written (3) an OSError; anything else a RuntimeError.
  static py::exception<Failure> failure(module, "EngineFailure", PyExc_RuntimeError);
  // The translator is registered as a plain function pointer, so the lambda can't capture
  // anything; it can name failure only because that is static.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // An exception that is not a Failure leaves the lambda again, and pybind11 passes it to the
      // next translator.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const Failure& f) {
      const std::string& problem = f.getProblem();
      // Tests whether the problem starts with these words. Running out of memory shares the status
      // of bad input, so this branch must come before the general one, and it depends on the exact
      // wording of the engine's message.
      if (f.getStatus() == Failure::badInput && problem.rfind("not enough memory", 0) == 0) {
        PyErr_SetString(PyExc_MemoryError, f.what());
      } else if (f.getStatus() == Failure::badInput) {
        PyErr_SetString(PyExc_ValueError, f.what());
      } else if (f.getStatus() == Failure::cannotWrite || f.getStatus() == Failure::cannotOpen) {
        PyErr_SetString(PyExc_OSError, f.what());
      } else {
        PyErr_SetString(failure.ptr(), f.what());
      }
    }
  });
  // The functions are bound without argument names or defaults, so Python must pass every argument
  // by position, in the order of the C++ parameters.
  module.def("fit", &fit);
  module.def("predict", &predict);
  module.def("read_dataset", &readDataset);
  module.def("write_dataset", &writeDataset);
  module.def("read_result", &readResult);
  module.def("measures", &measures);
  module.def("variants", &variants);
  module.def("time_dataset_run", &timeDatasetRun);
}
