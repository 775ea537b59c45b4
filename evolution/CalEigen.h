#ifndef KELDRA_EVOLUTION_CALEIGEN_H
#define KELDRA_EVOLUTION_CALEIGEN_H

#include "evolution/matrix.h"

// Eigen decomposition of a symmetric 4x4 matrix by the cyclic Jacobi method.
// Only the upper triangle of the input is read; the input is not changed.
// Writes the eigenvalues into values and the eigenvectors, as columns in the
// same order, into vectors, so that input = V * diag(values) * V^T. Values and
// vector elements strictly between -2^-23 and 2^-23 come out as exactly 0.
// Returns 6 times the number of sweeps done, or -1 when 50 sweeps did not
// clear the off-diagonal part (partial results are left in the outputs). A
// NaN above the diagonal always ends this way; one on the diagonal of a row
// whose other elements are 0 is not rotated and comes out as its eigenvalue.
int EigenSystem(const Matrix44& input, Vector4& values, Matrix44& vectors);

// One Jacobi rotation zeroing a[p][q] (0 <= p < q <= 3), applied to the upper
// triangle of the working matrix a and to columns p and q of v.
void JacobiRot44(int p, int q, Matrix44& a, Matrix44& v);

#endif
