#pragma once

#include <cfloat>

// Every platform rounds + - * / and sqrt exactly, but libm's transcendental functions
// differ between libraries in the last bits. What the generator draws must not depend on
// them, so the logarithm it needs is computed here from basic operations only, and that
// holds only while doubles are evaluated as doubles.
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated in double precision");

// Natural logarithm of a finite x > 0 (subnormals included), within a few units in the
// last place of the true value and the same bits everywhere.
double portableLog(double x);
