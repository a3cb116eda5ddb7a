/*
 * Chooses the reader for an input file: a matching name ending settles it without opening the file
 * here, otherwise the first content line decides.
 */
#include "PointFile.h"

#include <cctype>
#include <string_view>

#include "ArffReader.h"
#include "DelimitedTableReader.h"
#include "LineReader.h"

namespace {

bool hasArffExtension(const std::string& fileName) {
  constexpr std::string_view extension = ".arff";
  if (fileName.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7f may
    // become.
    const unsigned char c =
        static_cast<unsigned char>(fileName[fileName.size() - extension.size() + i]);
    if (std::tolower(c) != extension[i]) return false;
  }
  return true;
}

// An ARFF file begins with a declaration or a comment, which a table of numbers never
// does.
bool startsLikeArff(const std::string& fileName) {
  LineReader lines(fileName);
  std::string_view line;
  // With '\0' as the comment mark, a leading '%' line is returned instead of skipped; a file of
  // blank lines alone counts as no ARFF.
  if (!lines.nextContentLine(line, '\0')) return false;
  const char first = line[line.find_first_not_of(" \t")];
  return first == '@' || first == '%';
}

}  // namespace

PointFile readPointFile(const std::string& fileName, const ColumnChoice& choice) {
  if (hasArffExtension(fileName) || startsLikeArff(fileName)) {
    return ArffReader::read(fileName, choice);
  }
  return DelimitedTableReader::read(fileName, choice);
}
