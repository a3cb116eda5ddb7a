#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two configuration files a clustering program finds in its working directory.
//
// rundm.ini: whitespace-separated dataset names; leading whitespace and line breaks are
// skipped, words after the ones a program needs are ignored. A rundm.ini that cannot be
// opened is a Failure with status -1, as a dataset that cannot be opened is.
//
// k: the number of clusters, the first item, an unsigned integer of at least 1; anything
// after it is ignored. A k that is missing, unreadable or 0 is a Failure with status 2,
// raised before the program creates or truncates any output file.
//
// A missing file says what to give instead: "no DATASET given and no rundm.ini in DIR: try
// 'ravlek --help'" (status -1 all the same) and "no -k and no file k in DIR: k".
std::vector<std::string> readDatasetNames(size_t wanted, const char* program);
// `option` names the option that gives k instead ("-k"), or is null when there is none.
uint32_t readClusterCount(const char* option);
