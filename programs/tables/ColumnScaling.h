#pragma once

#include "ExactPoints.h"

// How the exact points' columns are rescaled before the uncertainty is applied: not at
// all, onto [0, 1] (minimum to 0, maximum to 1), or to mean 0 and standard deviation 1
// (the population's, dividing by the number of rows). A constant column becomes 0.
enum class Scale { none, minmax, zscore };

// Each column's statistics are taken in double over the rows in order and each value
// rescaled in double and rounded to float, so a table gives the same bits everywhere.
void scaleColumns(ExactPoints& points, Scale scale);
