#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectFailure.h"
#include "Failure.h"
#include "LineReader.h"
#include "PointFile.h"
#include "ScratchDir.h"

namespace {

struct GoodFile {
  const char* name;
  const char* content;
  std::vector<std::string> columns;
  std::vector<std::string> skipped;
  std::vector<std::vector<float>> rows;
};

void expectPoints(const PointFile& file, const GoodFile& expected) {
  EXPECT_EQ(file.points.columnNames(), expected.columns);
  EXPECT_EQ(file.skippedColumns, expected.skipped);
  ASSERT_EQ(file.points.count(), expected.rows.size());
  for (size_t i = 0; i < expected.rows.size(); ++i) {
    const std::vector<float> row(file.points.row(i), file.points.row(i) + file.points.dimension());
    EXPECT_EQ(row, expected.rows[i]) << "row " << i;
  }
}

TEST(PointFile, ReadsTablesOfOddLayouts) {
  const GoodFile files[] = {
      {"header.csv",
       "# measured\n\n\"sepal, length\",width,species\r\n5.1,3.5,setosa\r\n\r\n4.9 , 3,\"vir,"
       "ginica\"\r\n",
       {"sepal, length", "width"},
       {"species"},
       {{5.1f, 3.5f}, {4.9f, 3.0f}}},
      {"blanks.txt",
       "  1\t2   3\n-4 +5e-1 6e2\n7 8 0.1",
       {"column 1", "column 2", "column 3"},
       {},
       {{1, 2, 3}, {-4, 0.5f, 600}, {7, 8, 0.1f}}},
      {"semicolons.csv", "id;x\na;\"1.5\"\nb;-0\n", {"x"}, {"id"}, {{1.5f}, {-0.0f}}},
      {"one-row.csv", "1,2\n", {"column 1", "column 2"}, {}, {{1, 2}}},
      {"tiny.csv", "1e-50,3.4e38\n", {"column 1", "column 2"}, {}, {{0, 3.4e38f}}},
      {"iris.arff",
       "% iris\n%\n@RELATION iris\n\n@Attribute 'sepal length' REAL\n@attribute \"petal\\\" "
       "w\" numeric\n@ATTRIBUTE class {Iris-setosa,'Iris virginica'}\n@attribute note string\n"
       "@attribute when date \"yyyy-MM-dd\"\n@attribute count integer\n\n@DATA\n% first\n"
       "5.1, 1.4,Iris-setosa,'a, b',2020-01-01,3\r\n\n6.3,2.5,'Iris virginica',\"x\",?,-7\n",
       {"sepal length", "petal\" w", "count"},
       {"class", "note", "when"},
       {{5.1f, 1.4f, 3}, {6.3f, 2.5f, -7}}},
      // No extension: the leading comment says ARFF.
      {"weather", "% w\n@relation w\n@attribute t numeric\n@data\n21\n", {"t"}, {}, {{21}}},
  };
  ScratchDir dir;
  for (const GoodFile& file : files) {
    SCOPED_TRACE(file.name);
    expectPoints(readPointFile(dir.write(file.name, file.content)), file);
  }
}

TEST(PointFile, RefusesMalformedFilesNamingTheLine) {
  const struct {
    const char* name;
    const char* content;
    const char* message;
  } files[] = {
      {"short.csv", "a,b\n1,2\n3\n",
       "row has 1 fields where 2 columns were expected: short.csv: line 3"},
      {"text.csv", "1,2\n3,x\n", "not a number in column 'column 2': 'x': text.csv: line 2"},
      // A bad cell in the first data row is an error as in any other row, not a column to
      // skip; and a first row with a number in it is data, not names.
      {"first.csv", "1,x\n3,4\n", "not a number in column 'column 2': 'x': first.csv: line 1"},
      {"named.csv", "a,b\n1,x\n3,4\n", "not a number in column 'b': 'x': named.csv: line 2"},
      {"years.csv", "t,1990,2000,name\n0,1,2,x\n",
       "not a number in column 'column 1': 't': years.csv: line 1"},
      {"nan.csv", "x y\n1 2\n3 nan\n", "not a number in column 'y': 'nan': nan.csv: line 3"},
      {"huge.csv", "x\n1\n1e39\n",
       "beyond the range of a 32-bit float in column 'x': '1e39': huge.csv: line 3"},
      {"quote.csv", "x,y\n1,\"a\n", "quoted field without its closing quote: quote.csv: line 2"},
      {"empty.csv", "\n  \n# nothing\n", "no data rows: empty.csv"},
      {"header-only.csv", "x,y\n", "no data rows: header-only.csv"},
      {"labels.csv", "a,b\nc,d\n", "no column holds numbers: labels.csv: line 1"},
      {"missing.arff", "@relation r\n@attribute x real\n@data\n1\n?\n",
       "missing value in column 'x': '?': missing.arff: line 5"},
      {"count.arff", "@relation r\n@attribute x real\n@attribute y real\n@data\n1,2\n1,2,3\n",
       "row has 3 fields where 2 columns were expected: count.arff: line 6"},
      {"sparse.arff", "@relation r\n@attribute x real\n@data\n{0 1}\n",
       "sparse data rows are not supported: sparse.arff: line 4"},
      {"nodata.arff", "@relation r\n@attribute x real\n", "no @data section: nodata.arff"},
      {"type.arff", "@relation r\n@attribute x float\n@data\n",
       "unknown attribute type 'float': type.arff: line 2"},
      {"nested.arff", "@relation r\n@attribute bag relational\n",
       "relational attributes are not supported"},
      {"nominal.arff", "@relation r\n@attribute c {a,b}\n@data\na\n",
       "no numeric attribute: nominal.arff: line 3"},
      {"rows.arff", "@relation r\n@attribute x real\n@data\n% none\n",
       "no data rows: rows.arff: line 3"},
      {"stray.arff", "@relation r\nx real\n",
       "expected @relation, @attribute or @data, found 'x real': stray.arff: line 2"},
      {"value.arff", "@relation r\n@attribute x real\n@data\n'1\n",
       "quoted value without its closing quote: value.arff: line 4"},
  };
  ScratchDir dir;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir.write(file.name, file.content);
    expectFailure([&] { readPointFile(path); }, Failure::badInput, file.message, dir.path(""));
  }
  expectFailure([&] { readPointFile(dir.path("absent.csv")); }, Failure::badInput,
                "cannot open: No such file or directory");
  expectFailure([&] { readPointFile(dir.root().string()); }, Failure::badInput,
                "cannot open: not a regular file");
}

TEST(LineReader, HandsOutLinesLongerThanItsBufferAndALastLineWithoutEnd) {
  ScratchDir dir;
  const std::string longLine(3 << 20, 'x');
  const std::string path = dir.write("lines", "a\r\n" + longLine + "\n\nb\r");
  LineReader lines(path);
  std::vector<std::string> seen;
  for (std::string_view line; lines.nextLine(line);) seen.emplace_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", longLine, "", "b"}));
  EXPECT_EQ(lines.where(), path + ": line 4");
}

}  // namespace
