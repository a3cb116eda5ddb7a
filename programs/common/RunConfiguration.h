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
std::vector<std::string> readDatasetNames(size_t wanted);
uint32_t readClusterCount();
