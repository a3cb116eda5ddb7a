#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Failure.h"
#include "RecordStore.h"
#include "ScratchDir.h"
#include "TableDataset.h"
#include "ThreadTeam.h"
#include "UData.h"

namespace {

struct RecordsCase {
  const char* what;
  const char* table;
  TableFormat format;
  const char* objectColumn;
  const char* weightColumn;
  Scale scale;
};

// Objects whose rows stand together or apart, weights that agree within each object or
// not, a scaling: every way the table's records are filled.
const RecordsCase recordsCases[] = {
    {"points", "x,y\n0,0.1\n1,0.5\n0.5,1\n10,1e-3\n", TableFormat::points, "", "", Scale::none},
    {"points, scaled", "3 1\n5 2\n4 0.3\n", TableFormat::points, "", "", Scale::zscore},
    {"samples together", "object,x\na,0.1\na,0.2\nb,7\nc,1\nc,2\nc,3\n", TableFormat::samples,
     "object", "", Scale::none},
    {"samples apart", "object,x,y\nq,0,0\np,10,10\nq,0,1\nr,1,1\np,11,10\n", TableFormat::samples,
     "object", "", Scale::none},
    {"weights apart, unequal", "o,x,w\n1,0.5,0.25\n2,3,1\n1,0.7,0.75\n", TableFormat::samples, "o",
     "w", Scale::none},
    {"weights equal within each object", "o,x,w\n1,0.5,0.3\n1,0.7,0.3\n2,3,0.1\n2,4,0.1\n",
     TableFormat::samples, "o", "w", Scale::minmax},
};

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TableDataset readTable(const std::string& path, const RecordsCase& c, uint32_t threads = 1,
                       ThreadTeam* team = nullptr) {
  TableReading reading;
  reading.columns.label = c.objectColumn;
  reading.columns.weight = c.weightColumn;
  reading.scale = c.scale;
  return TableDataset::read(path, reading, c.format, path, TableDataset::RowChecks::inWrite,
                            threads, team);
}

// The records a table is read into are those the dataset reader holds after parsing the
// text the same table is written as: value for value, bit for bit, and in the same form,
// whether the table is read row by row or in pieces on several threads (a small table
// still makes pieces of a line or two when the threads are asked for).
TEST(TableRecords, AreTheRecordsOfTheTablesDatasetText) {
  ThreadTeam team(4);
  for (const auto& [c, threads] : [] {
         std::vector<std::pair<RecordsCase, uint32_t>> runs;
         for (const RecordsCase& c : recordsCases) {
           for (const uint32_t threads : {1u, 4u}) runs.emplace_back(c, threads);
         }
         return runs;
       }()) {
    SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
    ScratchDir dir;
    dir.write("t.csv", c.table);
    std::string text;
    readTable(dir.path("t.csv"), c).write([&](std::string_view piece) { text += piece; });
    dir.write("t.data", text);
    UData fromText(dir.path("t.data"));
    fromText.loadRecords(1);
    const RecordStore* expected = fromText.records();
    ASSERT_NE(expected, nullptr);
    std::optional<RecordStore> direct =
        readTable(dir.path("t.csv"), c, threads, &team).records(1 << 20, threads, &team);
    ASSERT_TRUE(direct.has_value());
    UData fromTable(dir.path("t.csv"), std::move(*direct));
    const RecordStore* actual = fromTable.records();
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->getObjectCount(), expected->getObjectCount());
    ASSERT_EQ(actual->getSampleCount(), expected->getSampleCount());
    ASSERT_EQ(actual->getDimension(), expected->getDimension());
    for (uint32_t i = 0; i < expected->getObjectCount(); ++i) {
      const ObjectRecord want = expected->object(i);
      const ObjectRecord got = actual->object(i);
      EXPECT_EQ(got.id, want.id);
      EXPECT_TRUE(sameBits(got.probability, want.probability));
      ASSERT_EQ(got.sampleCount, want.sampleCount);
      EXPECT_EQ(got.sampleIds == nullptr, want.sampleIds == nullptr);
      EXPECT_EQ(got.sampleProbabilities == nullptr, want.sampleProbabilities == nullptr);
      for (uint32_t s = 0; s < want.sampleCount; ++s) {
        EXPECT_EQ(got.sampleId(s), want.sampleId(s));
        EXPECT_TRUE(sameBits(got.sampleProbability(s), want.sampleProbability(s)));
        for (uint32_t d = 0; d < want.dimension; ++d) {
          EXPECT_TRUE(sameBits(got.sample(s)[d], want.sample(s)[d])) << i << " " << s << " " << d;
        }
      }
    }
  }
}

// A bad row stops the reading in pieces with the message of the reading row by row: the
// first bad row in the file's order, its line counted over comments and blank lines.
TEST(TableRecords, InPiecesFailAtTheFirstBadRowAsRowByRow) {
  struct BadRow {
    const char* what;
    const char* row;
  };
  const BadRow badRows[] = {
      {"a word for a number", "7,x,0.5"},
      {"a ragged row", "7,1"},
      {"a quote not closed", "7,\"1,0.5"},
      {"a negative weight", "7,1,-0.5"},
  };
  const RecordsCase samples{"", "", TableFormat::samples, "object", "w", Scale::none};
  ThreadTeam team(4);
  for (const BadRow& bad : badRows) {
    SCOPED_TRACE(bad.what);
    std::string table = "object,x,w\n";
    for (int row = 0; row < 300; ++row) {
      if (row % 17 == 3) table += "# a comment\n\n";
      // The bad row late, and a second one later still: the first one is told.
      table += row == 240 || row == 280 ? std::string(bad.row) : std::to_string(row / 3) + ",1,0.5";
      table += "\n";
    }
    ScratchDir dir;
    const std::string path = dir.write("t.csv", table);
    const auto messageOf = [&](uint32_t threads, ThreadTeam* on) -> std::string {
      try {
        readTable(path, samples, threads, on).records(1 << 20, threads, on);
      } catch (const Failure& failure) {
        return failure.what();
      }
      return "no failure";
    };
    const std::string rowByRow = messageOf(1, nullptr);
    EXPECT_NE(rowByRow.find("line 2"), std::string::npos) << rowByRow;
    EXPECT_EQ(messageOf(4, &team), rowByRow);
  }
}

// Records that would take more than the memory given are not made: the table is then
// written as text, as before.
TEST(TableRecords, AreNotMadeBeyondTheMemoryGiven) {
  ScratchDir dir;
  dir.write("t.csv", recordsCases[2].table);
  EXPECT_FALSE(readTable(dir.path("t.csv"), recordsCases[2]).records(0).has_value());
  EXPECT_FALSE(readTable(dir.path("t.csv"), recordsCases[2]).records(64).has_value());
}

}  // namespace
