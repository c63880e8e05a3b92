#pragma once

// A plain reference of the seven entries, for tests only: each step written
// out as the estimators define it, one loop per step, no shortcut, and the
// same parameters and write rules as the exported entries. Faster paths of
// the library are accepted when they match it bit for bit.
namespace valdor::reference {

void skewcheck(const double* values, const int* count, int* positive);
double quantile(const double* values, int count, double prob);
double smoothPar(const double* values, int count);
double kernel(const double* values, int count, double bandwidth, int center);
void kernestim(const double* values, const int* count, double* bandwidth, double* mode);
void histestim(const double* values, const int* count, double* bandwidth, double* mode);
void distestim(const double* values, const int* count, double* bandwidth, double* mode);

}  // namespace valdor::reference
