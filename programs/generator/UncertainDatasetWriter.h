#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExactPoints.h"
#include "OutputFile.h"
#include "RandomSource.h"
#include "UncertaintyModel.h"

// Writes the three datasets of the accuracy experiment from exact points:
// - real: each exact point as an object with one sample of probability 1;
// - rand: each reported position (the exact point plus the model's offset) likewise;
// - data: each object with `samples` samples, each of probability 1 / samples: the
//   reported position plus the model's offset, or with SampleCentre::exact the exact point
//   plus the model's offset (the reported position is then one more such draw).
// Object ids are 0..N-1 in every file; sample ids are the object id in real and rand and
// object id * samples + sample index in data, so they increase over each file. Offsets
// are added in double to the float coordinate and the sum rounded to float; per object
// the reported position's coordinates are drawn first, then the samples' one sample
// after the other, each in column order, whichever the samples' centre, so a seed gives
// the same real and rand files under both centres.
class UncertainDatasetWriter {
 public:
  enum class SampleCentre { reported, exact };

  struct FileNames {
    std::string data, real, rand;
  };

  // More objects or samples than 32-bit ids can number is a Failure with status 2.
  UncertainDatasetWriter(const ExactPoints& points, const UncertaintyModel& model, uint32_t samples,
                         SampleCentre centre = SampleCentre::reported);

  // A coordinate that overflows a float is a Failure with status 2 (the files are left as
  // far as they got); a file that cannot be written one with status 3.
  void write(RandomSource& random, const FileNames& names);

 private:
  void writeObject(uint32_t id, RandomSource& random, OutputFile& data, OutputFile& real,
                   OutputFile& rand);
  void putSample(OutputFile& file, uint64_t sampleId, const float* coordinates,
                 std::string_view probability);
  void putObjectRecord(OutputFile& file, uint32_t id, uint32_t sampleCount);
  float drawAround(float centre, uint32_t id, uint32_t column, RandomSource& random) const;

  const ExactPoints& points;
  const UncertaintyModel& model;
  uint32_t samples;
  SampleCentre centre;
  std::string sampleProbability;  // 1 / samples in its shortest exact form
  std::vector<float> reported;
  std::vector<float> sample;
};
