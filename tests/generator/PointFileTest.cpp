/*
 * Feeds small CSV, blank-separated and ARFF tables to readPointFile and checks either the points,
 * names, labels and skipped columns it returns or the exact complaint it raises. Each case is a
 * row in a table of file name, content and expectation; the test writes the content into a scratch
 * directory, reads it back and compares. Good files go through expectPoints and bad ones through
 * expectFailure. The last test drives LineReader directly and checks the lines it returns and the
 * position it reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ExpectFailure.h"
#include "Failure.h"
#include "LineReader.h"
#include "PointFile.h"
#include "ScratchDir.h"

namespace {

// One table and what reading it must give. The trailing members have defaults, so simple cases
// stop after the rows; a case that expects labels or incomplete rows must spell out its choice
// first, since the members are filled in order.
struct GoodFile {
  const char* name;
  const char* content;
  std::vector<std::string> columns;
  std::vector<std::string> skipped;
  std::vector<std::vector<float>> rows;
  // Coordinate columns, label column and whether incomplete rows are left out. Columns are given
  // by name or by number from 1; an empty list or label means that none was asked for.
  ColumnChoice choice = {};
  std::vector<std::string> labels = {};
  uint64_t incompleteRows = 0;
};

void expectPoints(const PointFile& file, const GoodFile& expected) {
  EXPECT_EQ(file.points.getColumnNames(), expected.columns);
  EXPECT_EQ(file.skippedColumns, expected.skipped);
  EXPECT_EQ(file.labels, expected.labels);
  EXPECT_EQ(file.incompleteRows, expected.incompleteRows);
  // Must end the helper on a mismatch: the loop below runs over the expected rows and would read
  // past the points if there were fewer of them.
  ASSERT_EQ(file.points.getCount(), expected.rows.size());
  for (size_t i = 0; i < expected.rows.size(); ++i) {
    // A row is a bare pointer to as many floats as there are dimensions. Copied into a vector, it
    // is compared by value, and a failure prints the whole row. Note that -0 and 0 compare equal.
    const std::vector<float> row(file.points.row(i),
                                 file.points.row(i) + file.points.getDimension());
    EXPECT_EQ(row, expected.rows[i]) << "row " << i;
  }
}

TEST(PointFile, ReadsTablesOfOddLayouts) {
  // Without a header, columns are named 'column 1', 'column 2' and so on. Comments and blank lines
  // are passed over, and a quoted field may hold the separator. In tiny.csv, 1e-50 is too small
  // for a float and reads as 0, whereas too large a number is an error. In the ARFF case only the
  // real, numeric and integer attributes become coordinates, and the '?' in a skipped date column
  // does not make its row incomplete.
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
      // A byte-order mark is no part of the first field, so the first row stays data.
      {"bom.csv",
       "\xEF\xBB\xBF"
       "1,2\n3,4\n",
       {"column 1", "column 2"},
       {},
       {{1, 2}, {3, 4}}},
      {"bom-header.csv",
       "\xEF\xBB\xBF"
       "x;y\n1;2\n",
       {"x", "y"},
       {},
       {{1, 2}}},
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
      // No extension: the leading comment says ARFF, after a byte-order mark too.
      {"weather", "% w\n@relation w\n@attribute t numeric\n@data\n21\n", {"t"}, {}, {{21}}},
      {"marked",
       "\xEF\xBB\xBF"
       "@relation w\n@attribute t numeric\n@data\n21\n",
       {"t"},
       {},
       {{21}}},
  };
  ScratchDir dir;
  for (const GoodFile& file : files) {
    SCOPED_TRACE(file.name);
    expectPoints(readPointFile(dir.write(file.name, file.content), file.choice), file);
  }
}

// A small table in the layout of the CSV files some packages ship: a first row of counts
// (rows, features, class names) and an integer class column last.
constexpr const char* countsTable = "3,2,setosa,versicolor\n5.1,3.5,0\n7.0,3.2,1\n6.4,?,1\n";
constexpr const char* namedTable = "id,sepal,petal,species\n a ,1,10,x\nb,2,,y\nc,3,30,\"z, w\"\n";

TEST(PointFile, ChoosesCoordinatesAndLabelsAndSkipsIncompleteRows) {
  // No choice of columns or label, only leave to drop incomplete rows.
  const ColumnChoice skip{{}, "", true};
  // Coordinates come out in the order chosen: {"petal", "2"} on the named table gives petal, then
  // sepal, hence {10, 1}. Only columns in use can make a row incomplete, so choosing sepal and
  // species keeps all three rows although b has no petal. The 3 in the counts row covers the row
  // with '?' too, as the count is held against the rows present and not against those kept.
  const GoodFile files[] = {
      {"counts.csv",
       countsTable,
       {"column 1", "column 2"},
       {},
       {{5.1f, 3.5f}, {7.0f, 3.2f}},
       skip,
       {},
       1},
      {"counts.csv",
       countsTable,
       {"column 2"},
       {},
       {{3.5f}, {3.2f}},
       {{"2"}, "class", true},
       {"0", "1"},
       1},
      // The class column becomes a coordinate only when chosen.
      {"counts.csv",
       countsTable,
       {"class", "column 1"},
       {},
       {{0, 5.1f}, {1, 7.0f}, {1, 6.4f}},
       {{"3", "1"}, "", false}},
      // Wine-style: three features, three classes, so every row has as many fields as the
      // counts row and only its layout tells it apart.
      {"wine.csv",
       "2,3,class_0,class_1,class_2\n14.2,1.7,2.4,0\n13.2,1.8,2.1,2\n",
       {"column 1", "column 2", "column 3"},
       {},
       {{14.2f, 1.7f, 2.4f}, {13.2f, 1.8f, 2.1f}},
       {{}, "4", false},
       {"0", "2"}},
      {"named.csv",
       namedTable,
       {"petal", "sepal"},
       {},
       {{10, 1}, {30, 3}},
       {{"petal", "2"}, "1", true},
       {"a", "c"},
       1},
      {"named.csv",
       namedTable,
       {"sepal"},
       {},
       {{1}, {2}, {3}},
       {{"sepal"}, "species", false},
       {"x", "y", "z, w"}},
      // A label column of text is not among the skipped columns.
      {"named.csv",
       namedTable,
       {"sepal"},
       {"id", "species"},
       {{1}, {3}},
       {{}, "petal", true},
       {"10", "30"},
       1},
      // A first row of missing values is data, not names.
      {"unnamed.csv", "?,\n1,2\n", {"column 1", "column 2"}, {}, {{1, 2}}, {{}, "", true}, {}, 1},
      // A counts table whose classes are written as names: its class column is no
      // coordinate and, told of in the counts note, not among the skipped columns either.
      {"named-classes.csv", "2,1,a,b\n1,a\n2,b\n", {"column 1"}, {}, {{1}, {2}}},
      {"labels.arff",
       "@relation r\n@attribute x real\n@attribute c {a,'b c'}\n@data\n1,a\n?,a\n2,'b c'\n",
       {"x"},
       {},
       {{1}, {2}},
       {{}, "c", true},
       {"a", "b c"},
       1},
  };
  ScratchDir dir;
  for (const GoodFile& file : files) {
    // Several cases share a file name, so the trace adds the choice that tells them apart.
    SCOPED_TRACE(testing::Message()
                 << file.name << " columns " << testing::PrintToString(file.choice.coordinates)
                 << " label " << file.choice.label);
    expectPoints(readPointFile(dir.write(file.name, file.content), file.choice), file);
  }
  // The file still holds countsTable, since the counts.csv cases all write the same content.
  const PointFile counts = readPointFile(dir.path("counts.csv"), skip);
  ASSERT_TRUE(counts.hasCountsRow);
  EXPECT_EQ(counts.countsRow.rows, 3u);
  EXPECT_EQ(counts.countsRow.features, 2u);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(counts.countsRow.classes, (std::vector<std::string>{"setosa", "versicolor"}));
}

TEST(PointFile, RefusesAChoiceTheFileCannotMeet) {
  // A message may be just part of the full text, as in the cases that leave out the file name. An
  // empty one marks a case that must succeed.
  const struct {
    const char* content;
    ColumnChoice choice;
    const char* message;
  } cases[] = {
      {namedTable, {{"sepal", "width"}, "", false}, "--columns: no column named 'width': t.csv"},
      {namedTable, {{"0"}, "", false}, "--columns: no column 0 in a table of 4 columns"},
      {namedTable, {{}, "5", false}, "--label-column: no column 5 in a table of 4 columns"},
      {namedTable, {{"id"}, "", false}, "--columns: column 'id' holds no numbers"},
      {namedTable, {{"2", "sepal"}, "", false}, "--columns: column 'sepal' is chosen twice"},
      {namedTable, {{"sepal"}, "sepal", false}, "--columns: column 'sepal' is the label column"},
      {namedTable,
       {},
       "missing value in column 'petal': '' (--skip-incomplete leaves such rows out): t.csv: "
       "line 3"},
      {namedTable, {{"sepal"}, "species", true}, ""},  // the control: it reads
      {"x,c\n1,a\n2,?\n",
       {{}, "c", false},
       "missing value in column 'c': '?' (--skip-incomplete leaves such rows out): t.csv: line 3"},
      {"x,y\n1,?\n?,2\n", {{}, "", true}, "no complete data rows: t.csv: line 1"},
      // Skipping incomplete rows does not pass over a bad value in the same row.
      {"x,y\n1,2\n?,z\n", {{}, "", true}, "not a number in column 'y': 'z': t.csv: line 3"},
      {"4,2,a,b\n1,2,0\n3,4,1\n", {}, "the first row counts 4 data rows, the table has 2"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string path = dir.write("t.csv", c.content);
    if (*c.message == '\0') {
      // The row without petal counts as complete here, because neither sepal nor species is
      // missing in it; so all three remain even with skipping on.
      EXPECT_EQ(readPointFile(path, c.choice).points.getCount(), 3u);
    } else {
      // The scratch directory is passed along, and the expected text names the file as plain
      // 't.csv', free of a path that differs from run to run.
      expectFailure([&] { readPointFile(path, c.choice); }, Failure::badInput, c.message,
                    dir.path(""));
    }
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
       "missing value in column 'x': '?' (--skip-incomplete leaves such rows out): "
       "missing.arff: line 5"},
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
  // A directory can be opened for reading on POSIX systems, so it takes a check of the file type
  // to refuse it at this point.
  expectFailure([&] { readPointFile(dir.root().string()); }, Failure::badInput,
                "cannot open: not a regular file");
  // Opened, a FIFO without a writer would wait for one for ever.
  ASSERT_EQ(::mkfifo(dir.path("fifo.csv").c_str(), 0600), 0);
  // This call runs inside the test program without a time limit: a reader that waited on the FIFO
  // would hang the whole run. The same refusal is tested with a timeout in the program's own
  // tests.
  expectFailure([&] { readPointFile(dir.path("fifo.csv")); }, Failure::badInput,
                "cannot open: not a regular file: /fifo.csv", dir.root().string());
}

TEST(LineReader, HandsOutLinesLongerThanItsBufferAndALastLineWithoutEnd) {
  ScratchDir dir;
  // 3 MiB of one character, so the line has to be pieced together from more than one filling of
  // the buffer.
  const std::string longLine(3 << 20, 'x');
  // Four lines: one ending in CR LF, the long one, an empty one, and a last one with a CR but no
  // LF. The CR is dropped in both places, and the empty line is handed out and not skipped.
  const std::string path = dir.write("lines", "a\r\n" + longLine + "\n\nb\r");
  LineReader lines(path);
  std::vector<std::string> seen;
  // A string_view owns no characters, so each line is copied before the next call to nextLine.
  for (std::string_view line; lines.nextLine(line);) seen.emplace_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", longLine, "", "b"}));
  // After the end is reached, the position stays at the last line read and does not move on to a
  // fifth.
  EXPECT_EQ(lines.where(), path + ": line 4");
}

}  // namespace
