#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Failure.h"
#include "FilePieces.h"
#include "LineReader.h"
#include "RecordStore.h"
#include "ScratchDir.h"
#include "TableDataset.h"
#include "TableRecordLoad.h"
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

// Value for value, bit for bit, and in the same form.
void expectSameRecords(const RecordStore& actual, const RecordStore& expected) {
  ASSERT_EQ(actual.getObjectCount(), expected.getObjectCount());
  ASSERT_EQ(actual.getSampleCount(), expected.getSampleCount());
  ASSERT_EQ(actual.getDimension(), expected.getDimension());
  for (uint32_t i = 0; i < expected.getObjectCount(); ++i) {
    const ObjectRecord want = expected.object(i);
    const ObjectRecord got = actual.object(i);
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
    expectSameRecords(*actual, *expected);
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

struct OneReadingCase {
  const char* what;
  const char* table;
  TableFormat format;
  const char* objectColumn;
  const char* weightColumn;
  Scale scale = Scale::none;
  bool skipIncomplete = false;
  uint64_t byteLimit = 1 << 20;
};

TableReading readingOf(const OneReadingCase& c) {
  TableReading reading;
  reading.columns.label = c.objectColumn;
  reading.columns.weight = c.weightColumn;
  reading.columns.skipIncomplete = c.skipIncomplete;
  reading.scale = c.scale;
  return reading;
}

// The tables read in one reading: the records, the objects' and columns' names and the
// columns left out are those of the reading row by row, on one thread or in pieces.
TEST(TableRecordLoad, GivesWhatTheReadingRowByRowGives) {
  const OneReadingCase cases[] = {
      {"points with a header", "x,y\n0,0.1\n1,0.5\n0.5,1\n10,1e-3\n", TableFormat::points, "", ""},
      {"points by blanks, no header", "3 1\n5\t2\n  4 0.3\n", TableFormat::points, "", ""},
      {"points named, a text column left out", "id,kind,x\np1,red,1\np2,blue,2\np3,red,4\n",
       TableFormat::points, "id", ""},
      {"samples together", "object,x\na,0.1\na,0.2\nb,7\nc,1\nc,2\nc,3\n", TableFormat::samples,
       "object", ""},
      {"the object column found", "Object_ID,x\n7,1\n7,2\n8,3\n", TableFormat::automatic, "", ""},
      {"weights equal within each object", "o,x,w\n1,0.5,0.3\n1,0.7,0.3\n2,3,0.1\n2,4,0.1\n",
       TableFormat::samples, "o", "w"},
      {"weights unequal", "o,x,w\n1,0.5,0.25\n1,3,1\n2,0.7,0.75\n2,1,0\n", TableFormat::samples,
       "o", "w"},
      {"quotes, a byte-order mark, CRLF, comments",
       "\xEF\xBB\xBFobject,x,y\r\n# a note\r\n\"a,1\",\"1.5\",2\r\n\r\n\"a,1\",3,+4\r\n"
       "\"b\"\"\",5,6\r\nc,7,8\r\n",
       TableFormat::samples, "object", ""},
      {"incomplete rows to skip, none met", "x,y\n1,2\n3,4\n", TableFormat::points, "", "",
       Scale::none, true},
  };
  ThreadTeam team(4);
  for (const OneReadingCase& c : cases) {
    for (const uint32_t threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      ScratchDir dir;
      const std::string path = dir.write("t.csv", c.table);
      const TableReading reading = readingOf(c);
      std::optional<TableRecordLoad::Loaded> loaded =
          TableRecordLoad::load(path, reading, c.format, c.byteLimit, threads, team);
      ASSERT_TRUE(loaded.has_value());
      TableDataset rowByRow =
          TableDataset::read(path, reading, c.format, path, TableDataset::RowChecks::inWrite);
      std::optional<RecordStore> expected = rowByRow.records(c.byteLimit);
      ASSERT_TRUE(expected.has_value());
      expectSameRecords(loaded->records, *expected);
      EXPECT_EQ(loaded->objectNames, rowByRow.getObjectNames());
      EXPECT_EQ(loaded->columnNames, rowByRow.getColumnNames());
      EXPECT_EQ(loaded->skippedColumns, rowByRow.getSkippedColumns());
    }
  }
}

// Whatever the reading row by row would refuse, or read otherwise than the layout of the
// first data row says, is left to it.
TEST(TableRecordLoad, LeavesToTheReadingRowByRowWhatItReadsOtherwise) {
  const OneReadingCase cases[] = {
      {"an object's rows apart", "object,x\na,1\nb,2\na,3\n", TableFormat::samples, "object", ""},
      {"a number in a later row of a text column", "id,kind,x\np1,red,1\np2,7,2\n",
       TableFormat::points, "id", ""},
      {"a missing value in the first data row", "x,y\n1,\n2,3\n", TableFormat::points, "", ""},
      {"a word for a number", "x,y\n1,2\n3,z\n", TableFormat::points, "", ""},
      {"a ragged row", "x,y\n1,2\n3\n", TableFormat::points, "", ""},
      {"a quote not closed", "o,x\na,1\n\"b,2\n", TableFormat::samples, "o", ""},
      {"a negative weight", "o,x,w\na,1,1\na,2,-1\n", TableFormat::samples, "o", "w"},
      {"a row to skip", "x,y\n1,2\n3,?\n", TableFormat::points, "", "", Scale::none, true},
      {"scaled", "x\n1\n2\n", TableFormat::points, "", "", Scale::minmax},
      {"a first row of counts", "2,1,a,b\n0.5,a\n0.7,b\n", TableFormat::points, "", ""},
      {"a header alone", "x,y\n", TableFormat::points, "", ""},
      {"beyond the memory given", "x,y\n1,2\n3,4\n", TableFormat::points, "", "", Scale::none,
       false, 64},
  };
  ThreadTeam team(4);
  for (const OneReadingCase& c : cases) {
    for (const uint32_t threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      ScratchDir dir;
      const std::string path = dir.write("t.csv", c.table);
      EXPECT_FALSE(TableRecordLoad::load(path, readingOf(c), c.format, c.byteLimit, threads, team));
    }
  }
}

// The pieces' lines and rows are those a reading line by line counts in the same bytes,
// whatever lines a piece holds: blank ones, comments, indented rows, CRLF, a byte-order
// mark, no line end at the end.
TEST(FilePieces, CountTheLinesAndRowsOfAReadingLineByLine) {
  const char* const tables[] = {
      "x,y\n1,2\n3,4\n5,6\n7,8\n9,10\n11,12\n13,14\n",
      "x,y\n1,2\n\n# note\n  3,4\n\t\n5,6\r\n\r\n7,8\n   # indented note\n9,10",
      "\xEF\xBB\xBF\n\xEF\xBB\xBF\x31,2\n3,4\n5,6\n7,8\n9,10\n",
      "\xEF\xBB\xBFx,y\r\n1,2\r\n3,4\r\n5,6\r\n#\r\n7,8\r\n",
  };
  ThreadTeam team(3);
  for (const char* const table : tables) {
    ScratchDir dir;
    const std::string path = dir.write("t.csv", table);
    for (const uint64_t count : {1u, 2u, 3u, 5u, 8u, 40u}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(table)) + " in " + std::to_string(count));
      FilePieces cut(path, 0, count, 0, 0, '#', 3, team);
      uint64_t lines = 0;
      uint64_t rows = 0;
      for (const FilePieces::Piece& piece : cut.pieces()) {
        EXPECT_EQ(piece.linesBefore, lines);
        EXPECT_EQ(piece.rowsBefore, rows);
        LineReader reader(path, piece.begin, piece.end, 0);
        std::string_view line;
        uint64_t pieceRows = 0;
        while (reader.nextContentLine(line, '#')) ++pieceRows;
        EXPECT_EQ(piece.lines, reader.getLineNumber());
        EXPECT_EQ(piece.rows, pieceRows);
        lines += piece.lines;
        rows += piece.rows;
      }
      LineReader whole(path);
      std::string_view line;
      uint64_t wholeRows = 0;
      while (whole.nextContentLine(line, '#')) ++wholeRows;
      EXPECT_EQ(lines, whole.getLineNumber());
      EXPECT_EQ(rows, wholeRows);
    }
  }
}

}  // namespace
