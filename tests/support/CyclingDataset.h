#pragma once

// Four objects in one dimension whose sample probabilities are not normalised, so that the
// expected points (10, 5.75, 10.5, 10) and the plain means of the samples disagree: with
// K = 2 the two centroids of the expected-point run swap between 6.33 and 7 for ever
// unless the run stops on the cycle (after pass 3).
inline const char* const cyclingDataset =
    "4 1\n"
    "0 2 1\n0 7 1\n1 4 0.75\n"
    "1 2 1\n2 5 0.25\n3 9 0.5\n"
    "2 2 1\n4 6 0.25\n5 9 1\n"
    "3 2 1\n6 4 1\n7 8 0.75\n";
