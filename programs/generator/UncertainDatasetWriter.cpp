/*
 * Turns exact points into three parallel text datasets in a single pass over the objects. The
 * constructor checks that the sample ids fit and formats the shared probability; write() then
 * sends each object through writeObject(), which draws with drawAround() and passes the values to
 * putObjectRecord() and putSample(). The vectors reported and sample are scratch space overwritten
 * as the pass goes on. The points and the model are held by reference, so both must outlive the
 * writer.
 */
#include "UncertainDatasetWriter.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Failure.h"
#include "FieldSplitter.h"
#include "OutputGroup.h"

UncertainDatasetWriter::UncertainDatasetWriter(const ExactPoints& exactPoints,
                                               const UncertaintyModel& uncertainty,
                                               uint32_t sampleCount, SampleCentre sampleCentre)
    : points(exactPoints),
      model(uncertainty),
      samples(sampleCount),
      centre(sampleCentre),
      reported(exactPoints.getDimension()),
      sample(exactPoints.getDimension()) {
  constexpr uint64_t idCount = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;
  // Ids start at 0, so exactly 2^32 of them fit: 1,000,000 objects of 5,000 samples would need
  // 5,000,000,000 and are refused. The count is tested first, which keeps its product with a
  // 32-bit sample count below 2^64.
  if (points.getCount() > idCount || points.getCount() * samples > idCount) {
    throw Failure(Failure::badInput,
                  std::to_string(points.getCount()) + " objects of " + std::to_string(samples) +
                      " samples are more samples than 32-bit sample ids can number",
                  "");
  }
  char text[32];
  // Formatted once, because all samples in data share it: 10 samples give 0.1.
  const auto result = std::to_chars(text, text + sizeof text, 1.0 / samples);
  sampleProbability.assign(text, result.ptr);
}

void UncertainDatasetWriter::write(RandomSource& random, const FileNames& names) {
  OutputFile data(names.data);
  OutputFile real(names.real);
  OutputFile rand(names.rand);
  const uint32_t count = static_cast<uint32_t>(points.getCount());
  for (OutputFile* file : {&data, &real, &rand}) {
    file->putNumber(count);
    file->put(' ');
    file->putNumber(points.getDimension());
    file->put('\n');
  }
  for (uint32_t id = 0; id < count; ++id) writeObject(id, random, data, real, rand);
  // The three datasets belong together: none replaces an earlier one before all are
  // written and synced.
  OutputGroup outputs;
  for (OutputFile* file : {&data, &real, &rand}) outputs.add(*file);
  outputs.commit();
}

float UncertainDatasetWriter::drawAround(float centre, uint32_t id, uint32_t column,
                                         RandomSource& random) const {
  const float value = static_cast<float>(centre + model.offset(column, random));
  // Tested after the narrowing, because a sum that is finite in double can still lie outside
  // float's range.
  if (!std::isfinite(value)) {
    throw Failure(Failure::badInput,
                  "a drawn coordinate lies beyond the range of a 32-bit float (radius too large?)",
                  "object " + std::to_string(id) + ", column '" +
                      printable(points.getColumnNames()[column]) + "'");
  }
  return value;
}

void UncertainDatasetWriter::writeObject(uint32_t id, RandomSource& random, OutputFile& data,
                                         OutputFile& real, OutputFile& rand) {
  const uint32_t dimension = points.getDimension();
  const float* exact = points.row(id);
  for (uint32_t d = 0; d < dimension; ++d) {
    if (!std::isfinite(exact[d])) {
      throw Failure(Failure::badInput,
                    "an exact point lies beyond the range of a 32-bit float (spread too large?)",
                    "object " + std::to_string(id));
    }
    reported[d] = drawAround(exact[d], id, d, random);
  }
  putObjectRecord(real, id, 1);
  putSample(real, id, exact, "1");
  putObjectRecord(rand, id, 1);
  putSample(rand, id, reported.data(), "1");

  putObjectRecord(data, id, samples);
  const float* around = centre == SampleCentre::exact ? exact : reported.data();
  // Widened before multiplying. With 10 samples per object, object 3 owns the sample ids 30 to 39.
  const uint64_t firstSampleId = uint64_t{id} * samples;
  for (uint32_t s = 0; s < samples; ++s) {
    for (uint32_t d = 0; d < dimension; ++d) sample[d] = drawAround(around[d], id, d, random);
    putSample(data, firstSampleId + s, sample.data(), sampleProbability);
  }
}

// Writes the heading that writeObject() puts directly before an object's samples: object 3 with 10
// samples gives "3 10 1".
void UncertainDatasetWriter::putObjectRecord(OutputFile& file, uint32_t id, uint32_t sampleCount) {
  file.putNumber(id);
  file.put(' ');
  file.putNumber(sampleCount);
  file.put(" 1\n");
}

// Sample 30 at (0.5, 2) with probability 0.1 becomes "30 0.5 2 0.1". The probability arrives as
// text, so it is not formatted again for each sample.
void UncertainDatasetWriter::putSample(OutputFile& file, uint64_t sampleId,
                                       const float* coordinates, std::string_view probability) {
  file.putNumber(sampleId);
  for (uint32_t d = 0; d < points.getDimension(); ++d) {
    file.put(' ');
    file.putNumber(coordinates[d]);
  }
  file.put(' ');
  file.put(probability);
  file.put('\n');
}
