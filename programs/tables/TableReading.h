#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ColumnChoice.h"
#include "ColumnScaling.h"
#include "CommandLine.h"

// How a clustering program, or ravlek-gen --convert, reads its input: the suite's dataset
// format, or a table of one row per object (points) or one row per sample (samples).
enum class TableFormat { dataset, points, samples, automatic };

struct TableReading {
  // Given by --format; without it, automatic for names ending in .csv or .tsv, the
  // dataset format otherwise.
  TableFormat format = TableFormat::dataset;
  bool formatGiven = false;
  // The coordinates, the object column (as the label) and the weight column.
  ColumnChoice columns;
  Scale scale = Scale::none;

  // The format for an input of this name: --format's, or the default by its ending.
  TableFormat formatFor(const std::string& name) const;
  // Any table option given, so that one given with the dataset format can be refused.
  bool asksForTable() const;
};

// The options of the table reading, for the option tables of the programs that read one.
inline constexpr OptionSpec formatOption{"format", 0, "dataset|points|samples|auto",
                                         "the input's format: the dataset format, a table\n"
                                         "of one row per object (points) or per sample\n"
                                         "(samples), or auto: samples when an object column\n"
                                         "is named or found, else points (default: auto\n"
                                         "for names ending .csv or .tsv, else dataset)"};
inline constexpr OptionSpec objectColumnOption{"object-column", 0, "C",
                                               "samples: the column naming each row's object\n"
                                               "(name or number from 1; default: a column named\n"
                                               "object or object_id); rows of an object need not\n"
                                               "be together"};
inline constexpr OptionSpec weightColumnOption{
    "weight-column", 0, "C",
    "samples: each sample's probability (default: 1 /\nthe object's sample count)"};
inline constexpr OptionSpec columnsOption{"columns", 0, "LIST",
                                          "the coordinates, in this order: comma-separated\n"
                                          "column names or numbers from 1 (default: every\n"
                                          "other column that holds numbers)"};
inline constexpr OptionSpec scaleOption{"scale", 0, "none|minmax|zscore",
                                        "rescale each coordinate column first: not at all\n"
                                        "(the default), onto [0, 1], or to mean 0 and\n"
                                        "standard deviation 1"};
inline constexpr OptionSpec skipIncompleteOption{"skip-incomplete", 0, nullptr,
                                                 "leave out rows with a missing value in a chosen\n"
                                                 "column, with a note (default: refuse them)"};

// Comma-separated column names or numbers; an empty one is a Failure with status 2.
std::vector<std::string> parseColumnList(std::string_view text);

// The table options of a command line whose table has the options above (a program may
// leave out --skip-incomplete and --columns and ask for them itself). A bad value is a
// Failure with status 2.
TableReading tableReadingFrom(const CommandLine& line);
