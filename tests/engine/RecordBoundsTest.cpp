#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ObjectAssignment.h"
#include "SampleAssignment.h"
#include "ScratchDir.h"
#include "UData.h"

// The bounds of variants A and B against computing every distance, on objects that sit on
// or next to the middle between two centroids while the centroids creep towards ties:
// every choice, in every pass, must be the same.
namespace {

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Objects around x = 1 on the line y = 0 (the middle between centroids at 0 and 2): each
// of two samples at x -/+ spread, with the given probabilities; some exactly at 1, some
// an ulp or a few away.
std::string nearTieDataset(const std::vector<std::pair<double, double>>& probabilities) {
  const double offsets[] = {0.0,  0x1p-52, -0x1p-52, 0x1p-30, -0x1p-30,
                            1e-9, 0x1p-23, -0x1p-23, 1e-4,    0.3};
  const double spreads[] = {0.0, 0.5, 1.0, 3.0};
  std::string text;
  uint32_t objects = 0;
  uint32_t sampleId = 0;
  for (const auto& [p0, p1] : probabilities) {
    for (const double offset : offsets) {
      for (const double spread : spreads) {
        const double x = 1.0 + offset;
        text += std::to_string(objects++) + " 2 1\n";
        text +=
            std::to_string(sampleId++) + " " + number(x - spread) + " 0.25 " + number(p0) + "\n";
        text +=
            std::to_string(sampleId++) + " " + number(x + spread) + " -0.25 " + number(p1) + "\n";
      }
    }
  }
  return std::to_string(objects) + " 2\n" + text;
}

// Centroids 0 and 1 at (0, 0) and (2 + e, 0) with e halving towards 0 and then 0, the
// others far off and moving a little each pass.
std::vector<UCluster> centroidsOfPass(uint32_t pass, uint32_t k) {
  std::vector<UCluster> clusters(k);
  const double e = pass < 60 ? std::ldexp(1.0, -static_cast<int>(pass)) : 0.0;
  const float values[][2] = {{0.0f, 0.0f}, {static_cast<float>(2.0 + e), 0.0f}};
  for (uint32_t j = 0; j < k; ++j) {
    UTuple centroid(2, 0);
    if (j < 2) {
      centroid.setCoordinate(0, values[j][0]);
      centroid.setCoordinate(1, values[j][1]);
    } else {
      centroid.setCoordinate(0, 1.0f + static_cast<float>(j) * 0.5f);
      centroid.setCoordinate(1, 40.0f + static_cast<float>(j) - static_cast<float>(pass) * 0.01f);
    }
    clusters[j].setCentroid(centroid);
  }
  return clusters;
}

// Objects whose expected point (or, for single samples, whose sample) lies within a few
// float roundings of the middle plane between two centroids c0 and c1 that do not sit on
// a grid: the computed expected distances then order the two clusters by their rounding
// as often as by their real values, which only a margin of the bounds copes with.
struct Random {
  uint64_t state;
  double unit() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
};

const float c0[2] = {0.3137f, -1.7291f};
const float c1[2] = {2.4419f, 0.6673f};

std::string roundingTieDataset(uint32_t objects, uint64_t seed) {
  Random random{seed};
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sampleId = 0;
  const double mid[2] = {(c0[0] + c1[0]) / 2.0, (c0[1] + c1[1]) / 2.0};
  const double along[2] = {c1[0] - c0[0], c1[1] - c0[1]};
  const double across[2] = {-along[1], along[0]};
  for (uint32_t i = 0; i < objects; ++i) {
    const double t = (random.unit() - 0.5) * 6.0;
    const double tiny = (random.unit() - 0.5) * 1e-6;
    const double q[2] = {mid[0] + t * across[0] + tiny * along[0],
                         mid[1] + t * across[1] + tiny * along[1]};
    const uint32_t samples = 1 + i % 3;
    const double w = 0.2 + 0.6 * random.unit();
    text += std::to_string(i) + " " + std::to_string(samples) + " 1\n";
    double v[2] = {(random.unit() - 0.5) * 3.0, (random.unit() - 0.5) * 3.0};
    for (uint32_t s = 0; s < samples; ++s) {
      // Two samples weighted w and 1 - w around q keep q their weighted mean; a third
      // one sits at q itself.
      double x[2] = {q[0], q[1]};
      double p = 1.0 / samples;
      if (samples >= 2 && s < 2) {
        const double sign = s == 0 ? 1.0 - w : -w;
        x[0] = q[0] + sign * v[0];
        x[1] = q[1] + sign * v[1];
        p = (s == 0 ? w : 1.0 - w) * (samples == 3 ? 2.0 / 3.0 : 1.0);
      }
      text += std::to_string(sampleId++) + " " + number(x[0]) + " " + number(x[1]) + " " +
              number(p) + "\n";
    }
  }
  return text;
}

// c0 and c1 as above, moved by a few ulps each pass, and far centroids.
std::vector<UCluster> roundingTieCentroids(uint32_t pass, uint32_t k) {
  std::vector<UCluster> clusters(k);
  for (uint32_t j = 0; j < k; ++j) {
    UTuple centroid(2, 0);
    for (uint32_t l = 0; l < 2; ++l) {
      float value = j == 0 ? c0[l] : j == 1 ? c1[l] : 30.0f * static_cast<float>(j) + l;
      for (uint32_t step = 0; step < (pass * (j + l + 1)) % 5; ++step) {
        value = std::nextafter(value, pass % 2 == 0 ? 100.0f : -100.0f);
      }
      centroid.setCoordinate(l, value);
    }
    clusters[j].setCentroid(centroid);
  }
  return clusters;
}

const std::vector<std::pair<double, double>> probabilityCases = {
    {0.5, 0.5}, {0.25, 0.75}, {1.0, 1.0},       {0.1, 0.2},       {3.0, 0.5},     {0.0, 1.0},
    {0.0, 0.0}, {-0.5, 1.5},  {1e-300, 1e-300}, {1e-310, 2e-310}, {1e300, 1e300}, {1e-200, 1.0}};

// Centroids 0 to 4 on a circle of radius about 1 around the origin, each off by its own
// shrinking amount and then by nothing but its rounding to single precision, the others
// far off: objects at the centre, or on the ray between two neighbours, keep several
// clusters within a rounding of the smallest.
std::vector<UCluster> circleCentroids(uint32_t pass, uint32_t k) {
  std::vector<UCluster> clusters(k);
  const double e = pass < 60 ? std::ldexp(1.0, -static_cast<int>(pass)) : 0.0;
  for (uint32_t j = 0; j < k; ++j) {
    UTuple centroid(2, 0);
    if (j < 5) {
      const double angle = 2.0 * M_PI * j / 5.0;
      const double radius = 1.0 + (j % 2 == 0 ? e : -e) * (j + 1) * 0.125;
      centroid.setCoordinate(0, static_cast<float>(radius * std::cos(angle)));
      centroid.setCoordinate(1, static_cast<float>(radius * std::sin(angle)));
    } else {
      centroid.setCoordinate(0, 20.0f + 3.0f * static_cast<float>(j));
      centroid.setCoordinate(1, -20.0f - static_cast<float>(pass) * 0.01f);
    }
    clusters[j].setCentroid(centroid);
  }
  return clusters;
}

// Objects whose weighted mean is the centre of the circle, a point a rounding or two off
// it, or a point on the ray between centroids 0 and 1, from 1, 2, 5 or 40 samples placed
// in pairs around it (the odd one on it), the pairs weighted alternately by the two
// probabilities of a case and spread from close to far wider than the circle, so that the
// roundings of the expected distances outgrow those of the distances to the mean.
std::string circleDataset(const std::vector<std::pair<double, double>>& probabilities) {
  const double ray[2] = {std::cos(M_PI / 5.0), std::sin(M_PI / 5.0)};
  const double targets[][2] = {{0.0, 0.0},
                               {0x1p-40, -0x1p-41},
                               {1e-7, 0.0},
                               {0.5 * ray[0], 0.5 * ray[1]},
                               {2.0 * ray[0], 2.0 * ray[1]}};
  Random random{11};
  std::string text;
  uint32_t objects = 0;
  uint32_t sampleId = 0;
  for (const auto& [p0, p1] : probabilities) {
    for (const auto& target : targets) {
      for (const uint32_t samples : {1u, 2u, 5u, 40u}) {
        text += std::to_string(objects++) + " " + std::to_string(samples) + " 1\n";
        double v[2] = {0.0, 0.0};
        for (uint32_t s = 0; s < samples; ++s) {
          double x[2] = {target[0], target[1]};
          double p = p0;
          if (s + 1 < samples || samples % 2 == 0) {
            if (s % 2 == 0) {
              const double spreads[] = {0.01, 2.0, 40.0};
              const double spread = spreads[(s / 2 + objects) % 3];
              v[0] = (random.unit() - 0.5) * spread;
              v[1] = (random.unit() - 0.5) * spread;
            }
            const double sign = s % 2 == 0 ? 1.0 : -1.0;
            x[0] += sign * v[0];
            x[1] += sign * v[1];
            p = (s / 2) % 2 == 0 ? p0 : p1;
          }
          text += std::to_string(sampleId++) + " " + number(x[0]) + " " + number(x[1]) + " " +
                  number(p) + "\n";
        }
      }
    }
  }
  return std::to_string(objects) + " 2\n" + text;
}

// A centroid at -3e38 and samples at +3e38: their difference overflows single precision,
// and a sample of probability 0 there makes that cluster's expected distance 0 * infinity,
// which the choice of every distance takes when it comes first.
std::vector<UCluster> farCentroids(uint32_t pass, uint32_t k) {
  std::vector<UCluster> clusters(k);
  for (uint32_t j = 0; j < k; ++j) {
    UTuple centroid(2, 0);
    const float x = j == 0 ? -3e38f : static_cast<float>(j) * 0.7f - 0.001f * pass;
    centroid.setCoordinate(0, x);
    centroid.setCoordinate(1, j == 0 ? 0.0f : static_cast<float>(j % 3));
    clusters[j].setCentroid(centroid);
  }
  return clusters;
}

std::string farDataset() {
  const double farProbabilities[] = {0.0, 1e-300, 0.5};
  std::string text;
  uint32_t objects = 0;
  uint32_t sampleId = 0;
  for (const double far : farProbabilities) {
    for (uint32_t i = 0; i < 6; ++i) {
      text += std::to_string(objects++) + " 2 1\n";
      text += std::to_string(sampleId++) + " " + number(0.35 * i) + " 1 1\n";
      text += std::to_string(sampleId++) + " 3e38 0 " + number(far) + "\n";
    }
  }
  return std::to_string(objects) + " 2\n" + text;
}

UData recordsOf(const std::string& file) {
  UData::Settings settings;
  settings.spill.enabled = false;
  settings.recordMemory = 1 << 28;
  return UData(file, settings);
}

struct Fixture {
  const char* name;
  std::string text;
  std::vector<UCluster> (*centroids)(uint32_t pass, uint32_t k);
};

std::vector<Fixture> fixtures() {
  return {{"exact ties", nearTieDataset(probabilityCases), centroidsOfPass},
          {"rounding ties", roundingTieDataset(3000, 3), roundingTieCentroids},
          {"several near ties", circleDataset(probabilityCases), circleCentroids},
          {"beyond single precision", farDataset(), farCentroids}};
}

TEST(RecordBounds, ObjectLevelChoicesEqualComputingEveryExpectedDistanceNearTies) {
  ScratchDir dir;
  for (const Fixture& fixture : fixtures()) {
    const std::string file = dir.write("ties", fixture.text);
    for (uint32_t k : {2u, 3u, 7u, 16u}) {
      UData reader = recordsOf(file);
      reader.loadRecords(1);
      std::vector<UCluster> clusters = fixture.centroids(0, k);
      ObjectAssignment bounded, everyDistance(false);
      bounded.prepare(reader, clusters);
      everyDistance.prepare(reader, clusters);
      const RecordStore* records = reader.records();
      ASSERT_NE(records, nullptr);
      ObjectAssignment::Scratch s1, s2;
      for (uint32_t pass = 0; pass < 70; ++pass) {
        clusters = fixture.centroids(pass, k);
        bounded.beginPass(clusters);
        everyDistance.beginPass(clusters);
        for (uint32_t row = 0; row < records->getObjectCount(); ++row) {
          const ObjectRecord object = records->object(row);
          ASSERT_EQ(bounded.assign(object, row, clusters, s1),
                    everyDistance.assign(object, row, clusters, s2))
              << fixture.name << ", k " << k << ", pass " << pass << ", object " << row;
        }
      }
    }
  }
}

// Objects the slack lets go unread keep every sample's cluster: what computing every
// distance gives too.
TEST(RecordBounds, SampleLevelChoicesEqualComputingEveryDistanceNearTies) {
  ScratchDir dir;
  uint64_t unread = 0;
  for (const Fixture& fixture : fixtures()) {
    const std::string file = dir.write("ties", fixture.text);
    for (uint32_t k : {5u, 8u}) {
      UData reader = recordsOf(file);
      reader.loadRecords(1);
      std::vector<UCluster> clusters = fixture.centroids(0, k);
      SampleAssignment bounded, everyDistance(false);
      bounded.prepare(reader, clusters);
      everyDistance.prepare(reader, clusters);
      const RecordStore* records = reader.records();
      ASSERT_NE(records, nullptr);
      SampleAssignment::Scratch s1, s2;
      std::vector<uint32_t> kept(records->getSampleCount());
      for (uint32_t pass = 0; pass < 70; ++pass) {
        clusters = fixture.centroids(pass, k);
        bounded.beginPass(clusters);
        everyDistance.beginPass(clusters);
        for (uint32_t row = 0; row < records->getObjectCount(); ++row) {
          const ObjectRecord object = records->object(row);
          const bool unreadObject = bounded.keepsObject(row);
          unread += unreadObject;
          for (uint32_t s = 0; s < object.sampleCount; ++s) {
            const uint64_t index = records->firstSampleOf(row) + s;
            if (!unreadObject) {
              kept[index] = bounded.assignSample(object.sample(s), object.sampleProbability(s),
                                                 index, clusters, s1);
            }
            ASSERT_EQ(kept[index],
                      everyDistance.assignSample(object.sample(s), object.sampleProbability(s),
                                                 index, clusters, s2))
                << fixture.name << ", k " << k << ", pass " << pass << ", sample " << index
                << (unreadObject ? " of an unread object" : "");
          }
          if (!unreadObject) bounded.closeObject(row, s1);
        }
      }
    }
  }
  // The slack let objects go unread, and near the ties it did not.
  EXPECT_GT(unread, 0u);
}

}  // namespace
