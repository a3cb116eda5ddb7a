/*
 * Runs the command-line programs on small tables written to a scratch directory and checks their
 * exit status, error text and output files. The main check is a round trip: RAVLEK_GEN converts a
 * table to a dataset, both are clustered with the same k, and the two result files must match byte
 * for byte. The other tests pin down exact texts: the converted dataset, label and centroid files,
 * notes and error messages. Each run is given dir.root(), where its relative file names resolve,
 * so inputs are written first and outputs are read back through the same ScratchDir after the
 * status check.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// Each table goes through all of these, so a difference between the programs in reading tables
// shows up under that program's trace.
const char* const clusterPrograms[] = {RAVLEK, RAVLEK_A, RAVLEK_B, RAVLEK_C, RAVLEK_E};

// Tables of six objects in two groups; the samples table names its objects out of order
// and with rows of one object apart.
struct TableCase {
  const char* what;
  const char* fileName;
  const char* table;
  std::vector<std::string> readOptions;  // as the clustering programs and --convert take them
};

// The batch test picks its table by position, tableCases[4], the weighted samples. New cases
// belong at the end, or that index has to move with them.
const TableCase tableCases[] = {
    {"points with a header",
     "points.csv",
     "x,y,name\n0,0,a\n1,0.5,b\n0.5,1,c\n10,10,d\n11,10.5,e\n10.5,11,f\n",
     {}},
    {"points without a header, blank-separated",
     "points.txt",
     "0 0\n1 0.5\n0.5 1\n10 10\n11 10.5\n10.5 11\n",
     {"--format", "points"}},
    {"points, TSV, scaled",
     "points.tsv",
     "x\ty\n0\t0\n1\t5\n0.5\t10\n10\t100\n11\t105\n10.5\t110\n",
     {"--scale", "zscore"}},
    {"samples by an object column found by its name",
     "samples.csv",
     "object,x,y\nq,0,0\nq,1,0\np,10,10\nq,0,1\np,11,10\nr,0.5,0.5\n",
     {}},
    {"samples with weights, object column by number",
     "samples.txt",
     "7 0 0 0.25\n7 1 0 0.75\n3 10 10 1\n3 11 11 0\n9 0 1 1\n",
     {"--format", "samples", "--object-column", "1", "--weight-column", "4"}},
    {"samples, chosen columns",
     "s.csv",
     "id,w,skip,y,x\nu,1,5,0,0\nv,2,5,9,9\nu,1,5,1,1\n",
     {"--object-column", "id", "--weight-column", "w", "--columns", "x,y"}},
};

// Takes a by value, so the caller's list stays as it was and can be joined again with other
// options.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TableInput, ATableAndItsConvertedDatasetGiveTheSameResultBytes) {
  for (const TableCase& c : tableCases) {
    SCOPED_TRACE(c.what);
    // A new directory for each table keeps a converted.data left by one case from being read by
    // the next.
    ScratchDir dir;
    dir.write(c.fileName, c.table);
    std::vector<std::string> convert = {"--convert", "--input", c.fileName, "--name", "converted"};
    // ravlek-gen reads any input as a table: --format dataset is the clustering side's only.
    const ProgramResult converted =
        runProgram(RAVLEK_GEN, dir.root(), joined(convert, c.readOptions));
    // ASSERT leaves the whole test, so the first table that fails to convert also ends the checks
    // of the tables after it.
    ASSERT_EQ(converted.status, 0) << converted.err;
    for (const char* program : clusterPrograms) {
      SCOPED_TRACE(program);
      std::vector<std::string> direct = {c.fileName, "-k", "2", "-o", "direct.ret"};
      if (std::string(c.fileName).ends_with(".txt") && c.readOptions.empty()) {
        direct.insert(direct.end(), {"--format", "points"});
      }
      const ProgramResult fromTable =
          runProgram(program, dir.root(), joined(direct, c.readOptions));
      ASSERT_EQ(fromTable.status, 0) << fromTable.err;
      // No readOptions here: scaling, column choice and weights are already worked into
      // converted.data, and table options on a dataset are refused, as the last bad-table case
      // shows.
      const ProgramResult fromDataset =
          runProgram(program, dir.root(), {"converted.data", "-k", "2", "-o", "dataset.ret"});
      ASSERT_EQ(fromDataset.status, 0) << fromDataset.err;
      EXPECT_EQ(dir.read("direct.ret"), dir.read("dataset.ret"));
    }
  }
}

// The batch takes the table options for all three of its datasets.
TEST(TableInput, TheBatchReadsTablesAsTheirConvertedDatasets) {
  const TableCase& weighted = tableCases[4];
  ScratchDir dir;
  dir.write(weighted.fileName, weighted.table);
  // The batch gets no -k argument; the number of clusters is in this file.
  dir.write("k", "2");
  std::vector<std::string> convert = {"--convert", "--input", weighted.fileName, "--name", "c"};
  ASSERT_EQ(runProgram(RAVLEK_GEN, dir.root(), joined(convert, weighted.readOptions)).status, 0);
  // The same dataset three times, so a single result file, c.data.ret, stands for the whole batch.
  dir.write("rundm.ini", "c.data c.data c.data");
  ASSERT_EQ(runProgram(RAVLEK_BATCH, dir.root()).status, 0);
  const std::string fromDataset = dir.read("c.data.ret");
  // The first operand has to be a std::string, since two plain char pointers cannot be added.
  dir.write("rundm.ini",
            std::string(weighted.fileName) + " " + weighted.fileName + " " + weighted.fileName);
  const ProgramResult fromTable = runProgram(RAVLEK_BATCH, dir.root(), weighted.readOptions);
  ASSERT_EQ(fromTable.status, 0) << fromTable.err;
  EXPECT_EQ(dir.read(std::string(weighted.fileName) + ".ret"), fromDataset);
}

TEST(TableInput, SamplesGroupTheirObjectsInTheOrderOfFirstRows) {
  ScratchDir dir;
  dir.write("s.csv", "object,x\nq,0\np,10\nq,2\n");
  ASSERT_EQ(runProgram(RAVLEK_GEN, dir.root(), {"--convert", "--input", "s.csv"}).status, 0);
  // Two objects of dimension 1. Object 0 is q, with values 0 and 2 from the first and third rows,
  // each weighing 1/2 because no weight column is given; object 1 is p, with the single value 10.
  // Sample numbers run on across objects in output order: 0 and 1 for q, 2 for p.
  EXPECT_EQ(dir.read("s.data"), "2 1\n0 2 1\n0 0 0.5\n1 2 0.5\n1 1 1\n2 10 1\n");
  // Without record memory the samples are gathered in a scratch file, to the same text.
  RunOptions noMemory;
  noMemory.environment = {"RAVLEK_MEMORY_CAP=0"};
  // Another --name keeps s.data in place for the comparison below.
  ASSERT_EQ(runProgram(RAVLEK_GEN, dir.root(),
                       {"--convert", "--input", "s.csv", "--name", "scratch"}, "", noMemory)
                .status,
            0);
  EXPECT_EQ(dir.read("scratch.data"), dir.read("s.data"));
}

TEST(TableInput, LabelsAndCentroidsCarryTheTablesNames) {
  ScratchDir dir;
  // The quoted header holds the delimiter, so the name has to be read as one field and quoted
  // again in the centroid file.
  dir.write("s.csv", "object,\"len, cm\",w\nq,0,0.5\np,10,1\nq,2,0.5\n");
  const ProgramResult run = runProgram(
      RAVLEK, dir.root(),
      {"s.csv", "-k", "2", "--weight-column", "w", "--labels", "l.csv", "--centroids", "c.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("l.csv"), "object_id,cluster\nq,0\np,1\n");
  // Cluster 0 holds q: its centre is 0.5 * 0 + 0.5 * 2 = 1, and both samples lie 1 away, so the
  // cost is 0.5 + 0.5 = 1. Cluster 1 holds p alone, at 10 with cost 0. The weight column is not
  // among the coordinates.
  EXPECT_EQ(dir.read("c.csv"), "cluster,cost,\"len, cm\"\n0,1,1\n1,0,10\n");
  // Points named by an object column, each row its own object.
  dir.write("p.csv", "x,name\n0,first\n10,second\n1,third\n");
  const ProgramResult points = runProgram(
      RAVLEK, dir.root(),
      {"p.csv", "-k", "2", "--format", "points", "--object-column", "name", "--labels", "pl.csv"});
  ASSERT_EQ(points.status, 0) << points.err;
  // Values 0 and 1 share a cluster and 10 stands alone, so first and third get the same label
  // although their rows are apart.
  EXPECT_EQ(dir.read("pl.csv"), "object_id,cluster\nfirst,0\nsecond,1\nthird,0\n");
}

TEST(TableInput, ADatasetFileKeepsItsFormatWhateverItsName) {
  ScratchDir dir;
  dir.write("set.csv", "2 1\n0 1 1\n0 0 1\n1 1 1\n1 4 1\n");
  dir.write("set.txt", "2 1\n0 1 1\n0 0 1\n1 1 1\n1 4 1\n");
  // No --format is given, so the reading has to be settled without it, and a .csv ending must not
  // turn the dataset into a table.
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"set.csv", "-k", "2"}).status, 0);
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2"}).status, 0);
  EXPECT_EQ(dir.read("set.csv.ret"), dir.read("set.txt.ret"));
}

TEST(TableInput, ByteOrderMarkAndCarriageReturnsReadAsWithoutThem) {
  ScratchDir dir;
  dir.write("plain.csv", "object,x\na,1\nb,5\n");
  // A hex escape takes in every hex digit that follows. It ends here because 'o' is not one; a
  // header starting with a digit or a to f would need the literal split.
  dir.write("dos.csv", "\xEF\xBB\xBFobject,x\r\na,1\r\nb,5\r\n");
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"plain.csv", "-k", "2", "--labels", "p"}).status, 0);
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"dos.csv", "-k", "2", "--labels", "d"}).status, 0);
  EXPECT_EQ(dir.read("plain.csv.ret"), dir.read("dos.csv.ret"));
  // Label files carry the object names, so a mark left on the header or a carriage return left on
  // a row could show here even if the clusters agree.
  EXPECT_EQ(dir.read("p"), dir.read("d"));
}

struct BadTable {
  const char* what;
  const char* table;
  std::vector<std::string> options;
  // The complete error output, newline included, as it is compared for equality.
  const char* message;
};

TEST(TableInput, ANoteNamesAColumnLeftOutWhateverTheRowsOrder) {
  // Rows together and rows apart are separate cases because samples are gathered differently for
  // each, and the note must be the same.
  const std::pair<const char*, const char*> tables[] = {
      {"points", "name,x\nn,1\nm,2\n"},
      {"samples with objects together", "object,name,x\na,n,1\na,n,2\nb,n,3\n"},
      {"samples with an object apart", "object,name,x\na,n,1\nb,n,2\na,n,3\n"},
  };
  for (const auto& [what, table] : tables) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    dir.write("t.csv", table);
    const ProgramResult run = runProgram(RAVLEK, dir.root(), {"t.csv", "-k", "2"});
    EXPECT_EQ(run.status, 0);
    // Equality with the whole error output also proves that the note is printed just once.
    EXPECT_EQ(run.err, "ravlek: note: skipped 1 column without numbers: 'name': t.csv\n");
  }
}

TEST(TableInput, BadTablesStopWithStatusTwoNamingFileLineAndColumn) {
  const BadTable cases[] = {
      {"a word among numbers",
       "x,y\n1,2\n3,abc\n",
       {},
       "ravlek: not a number in column 'y': 'abc': t.csv: line 3\n"},
      {"a ragged row",
       "x,y\n1,2\n3\n",
       {},
       "ravlek: row has 1 fields where 2 columns were expected: t.csv: line 3\n"},
      {"a negative weight",
       "object,x,w\na,1,1\na,2,-1\n",
       {"--weight-column", "w"},
       "ravlek: not a finite weight of at least 0 in column 'w': '-1': t.csv: line 3\n"},
      {"an infinite weight",
       "object,x,w\na,1,inf\n",
       {"--weight-column", "w"},
       "ravlek: not a finite weight of at least 0 in column 'w': 'inf': t.csv: line 2\n"},
      // Samples of objects whose rows stand together are checked as they are copied: the
      // note about a column left out still comes only for a table without a bad row.
      {"a bad sample in a table with a column left out",
       "object,name,x\na,n,1\nb,n,zz\n",
       {},
       "ravlek: not a number in column 'x': 'zz': t.csv: line 3\n"},
      {"a sample without its object",
       "object,x\na,1\n,2\n",
       {},
       "ravlek: missing value in column 'object': '' (--skip-incomplete leaves such rows out): "
       "t.csv: line 3\n"},
      {"an empty table", "", {}, "ravlek: no data rows: t.csv\n"},
      {"a header only", "x,y\n", {}, "ravlek: no data rows: t.csv\n"},
      {"a quoted field with the delimiter inside",
       "x,y\n1,2\n\"3,5\",4\n",
       {},
       "ravlek: not a number in column 'x': '\"3,5\"': t.csv: line 3\n"},
      {"a missing value",
       "x,y\n1,2\n3,\n",
       {},
       "ravlek: missing value in column 'y': '' (--skip-incomplete leaves such rows out): t.csv: "
       "line 3\n"},
      {"samples without an object column",
       "x,y\n1,2\n",
       {"--format", "samples"},
       "ravlek: --format samples needs --object-column (no column is named object or "
       "object_id): t.csv\n"},
      {"table options on a dataset",
       "1 1\n0 1 1\n0 1 1\n",
       {"--format", "dataset", "--scale", "minmax"},
       "ravlek: --object-column, --weight-column, --columns, --scale and --skip-incomplete are "
       "for tables: add --format points or --format samples: t.csv\n"},
  };
  for (const BadTable& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("t.csv", c.table);
    // A result from before the run, which a refused table must leave untouched: the output may not
    // be opened or emptied ahead of the checks.
    dir.write("t.csv.ret", "an earlier result");
    std::vector<std::string> arguments = {"t.csv", "-k", "2"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult run = runProgram(RAVLEK, dir.root(), arguments);
    // EXPECT and not ASSERT, so one wrong message does not hide the cases after it.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("t.csv.ret"), "an earlier result");
  }
}

}  // namespace
