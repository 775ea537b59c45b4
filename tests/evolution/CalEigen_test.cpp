/*
 * Checks EigenSystem, which splits a symmetric 4x4 matrix into eigenvalues and an orthonormal
 * eigenvector matrix V, and the single Jacobi rotation JacobiRot44. Results are judged by
 * rebuilding the input as V diag(values) V^T and by comparing V^T V with the identity. Inputs run
 * from a diagonal matrix that needs no sweep, through nucleotide rate matrices that are
 * symmetrised and turned back into transition matrices, to NaN input that must give -1. The tests
 * sort eigenvalues before comparing them, so they rely on no output order.
 */
#include "evolution/CalEigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// V * diag(values) * V^T.
Matrix44 Recompose(const Vector4& values, const Matrix44& v) {
  // With the matrix first and the vector second, column j is scaled by values[j], giving V
  // diag(values); the vector-first form further down scales rows instead.
  Matrix44 scaled, vt = v, r;
  MatrixScale(scaled, v, values);
  vt.Transpose();
  MatrixMult(r, scaled, vt);
  return r;
}

void ExpectNear(const Matrix44& a, const Matrix44& b, double tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << "element " << i << "," << j;
}

void ExpectOrthonormal(const Matrix44& v) {
  Matrix44 vt = v, r;
  vt.Transpose();
  MatrixMult(r, vt, v);
  ExpectNear(r, Matrix44::s_One, 1e-12);
}

TEST(CalEigen, DiagonalInputNeedsNoSweep) {
  const Matrix44 d(Vector4(3, -1, 0.5, 2));
  Vector4 values;
  // Filled with 9s so the identity check below shows that EigenSystem writes V even when no
  // rotation is done.
  Matrix44 v(Vector4(9, 9, 9, 9));
  EXPECT_EQ(EigenSystem(d, values, v), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], d[i][i]);
  ExpectNear(v, Matrix44::s_One, 0.0);
}

TEST(CalEigen, TwoOnDiagonalOneElsewhere) {
  // The identity plus the all-ones matrix has eigenvalues 1, 1, 1 and 1 + 4 = 5. The last has
  // eigenvector (1,1,1,1)/2, which the final loop checks, up to sign, as 0.5 in each row.
  const double m[16] = {2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2};
  const Matrix44 input(m);
  const Matrix44 copy = input;
  Vector4 values;
  Matrix44 v;
  const int count = EigenSystem(input, values, v);
  EXPECT_GT(count, 0);
  // The count must be a multiple of six, the number of above-diagonal pairs in a 4x4 matrix.
  EXPECT_EQ(count % 6, 0);
  ExpectNear(input, copy, 0.0);  // the input is not changed
  double sorted[4] = {values[0], values[1], values[2], values[3]};
  std::sort(sorted, sorted + 4);
  EXPECT_NEAR(sorted[0], 1.0, 1e-12);
  EXPECT_NEAR(sorted[1], 1.0, 1e-12);
  EXPECT_NEAR(sorted[2], 1.0, 1e-12);
  EXPECT_NEAR(sorted[3], 5.0, 1e-12);
  ExpectOrthonormal(v);
  ExpectNear(Recompose(values, v), input, 1e-12);
  const int big = static_cast<int>(std::max_element(values.v, values.v + 4) - values.v);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(v[i][big]), 0.5, 1e-12);
}

// Rate matrix Q from base frequencies and the six exchange rates (AC, AG, AT,
// CG, CT, GT), its symmetrised form decomposed, and U, Uinv built from it:
// Q = U diag(lambda) Uinv, P(t) = U diag(exp(lambda t)) Uinv.
struct Model {
  const char* name;
  double freqs[4];
  double rates[6];
};

TEST(CalEigen, RateMatricesDecompose) {
  const Model models[] = {
      {"JC", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}},
      {"K2P", {0.25, 0.25, 0.25, 0.25}, {1, 4, 1, 1, 4, 1}},
      {"HKY", {0.1, 0.4, 0.3, 0.2}, {1, 3, 1, 1, 3, 1}},
      {"GTR", {0.35, 0.15, 0.2, 0.3}, {0.5, 2.5, 0.8, 1.2, 3.1, 1}},
  };
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    const double* f = model.freqs;
    const double* x = model.rates;
    const double s[4][4] = {{0, x[0], x[1], x[2]}, {x[0], 0, x[3], x[4]},
                            {x[1], x[3], 0, x[5]}, {x[2], x[4], x[5], 0}};
    Matrix44 q;
    double total = 0;
    for (int i = 0; i < 4; ++i) {
      double row = 0;
      for (int j = 0; j < 4; ++j)
        if (j != i) row += q[i][j] = s[i][j] * f[j];
      q[i][i] = -row;
      total += f[i] * row;
    }
    MatrixScale(q, Matrix44(q), 1.0 / total);  // one substitution per unit time

    // sqrt(f_i) Q[i][j] / sqrt(f_j) = s[i][j] sqrt(f_i f_j), which is symmetric, so EigenSystem
    // applies and the eigenvalues are those of Q.
    const Vector4 root(std::sqrt(f[0]), std::sqrt(f[1]), std::sqrt(f[2]), std::sqrt(f[3]));
    const Vector4 inverseRoot(1 / root[0], 1 / root[1], 1 / root[2], 1 / root[3]);
    Matrix44 sym, tmp;
    MatrixScale(tmp, root, q);
    MatrixScale(sym, tmp, inverseRoot);

    Vector4 lambda;
    Matrix44 v;
    ASSERT_GE(EigenSystem(sym, lambda, v), 0);
    ExpectOrthonormal(v);
    Matrix44 u, uinv;
    // U = D^-1/2 V and Uinv = V^T D^1/2 multiply to the identity because V is orthonormal, so U
    // diag(lambda) Uinv gives back Q.
    MatrixScale(u, inverseRoot, v);
    Matrix44 vt = v;
    vt.Transpose();
    MatrixScale(uinv, vt, root);

    Matrix44 scaled, back;
    MatrixScale(scaled, u, lambda);
    MatrixMult(back, scaled, uinv);
    ExpectNear(back, q, 1e-12);

    // Exactly one eigenvalue is 0 (snapped), the others negative.
    EXPECT_EQ(std::count(lambda.v, lambda.v + 4, 0.0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_LE(lambda[i], 0.0);

    for (double t : {0.0, 0.05, 1.0, 10.0}) {
      SCOPED_TRACE(t);
      const Vector4 e(std::exp(lambda[0] * t), std::exp(lambda[1] * t), std::exp(lambda[2] * t),
                      std::exp(lambda[3] * t));
      Matrix44 p;
      MatrixScale(scaled, u, e);
      MatrixMult(p, scaled, uinv);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i][0] + p[i][1] + p[i][2] + p[i][3], 1.0, 1e-12);
        for (int j = 0; j < 4; ++j) EXPECT_GE(p[i][j], -1e-12);
      }
    }
  }
}

TEST(CalEigen, JukesCantorEigenvalues) {
  // -1 - 1/3 gives -4/3 for three eigenvectors, and the all-ones vector gives -1 + 3 × 1/3 = 0.
  const double m[16] = {-1, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, -1, 1.0 / 3, 1.0 / 3,
                        1.0 / 3, 1.0 / 3, -1, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, -1};
  Vector4 values;
  Matrix44 v;
  ASSERT_GE(EigenSystem(Matrix44(m), values, v), 0);
  double sorted[4] = {values[0], values[1], values[2], values[3]};
  std::sort(sorted, sorted + 4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(sorted[i], -4.0 / 3, 1e-12);
  EXPECT_EQ(sorted[3], 0.0);  // exactly, by the snap to zero
  ExpectNear(Recompose(values, v), Matrix44(m), 1e-12);
}

TEST(CalEigen, TinyValuesSnapToZero) {
  // Of these diagonal values, 1e-8 and -1e-7 must come out as exactly 0 while 1.2e-7 is kept,
  // which puts the snap cutoff between 1e-7 and 1.2e-7 in magnitude.
  const Matrix44 d(Vector4(1e-8, -1e-7, 1.2e-7, 1));
  Vector4 values;
  Matrix44 v;
  EXPECT_EQ(EigenSystem(d, values, v), 0);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 1.2e-7);
  EXPECT_EQ(values[3], 1.0);
}

TEST(CalEigen, NotANumberNeverConverges) {
  Matrix44 m;
  m[0][1] = m[1][0] = std::numeric_limits<double>::quiet_NaN();
  Vector4 values;
  Matrix44 v;
  EXPECT_EQ(EigenSystem(m, values, v), -1);
}

TEST(CalEigen, RotationZeroesOneElement) {
  const double m[16] = {4, 1, 2, 0.5, 1, 3, 0.25, 1, 2, 0.25, 2, 0.75, 0.5, 1, 0.75, 1};
  Matrix44 a(m), v;
  // Rotating rows and columns 1 and 3 zeroes a[1][3]. As a similarity transform by an orthonormal
  // rotation, it keeps the trace 4 + 3 + 2 + 1 = 10.
  JacobiRot44(1, 3, a, v);
  EXPECT_EQ(a[1][3], 0.0);
  ExpectOrthonormal(v);
  // The trace is kept.
  EXPECT_NEAR(a[0][0] + a[1][1] + a[2][2] + a[3][3], 10.0, 1e-12);

  Matrix44 zero(m), w;
  zero[0][2] = 0;
  const Matrix44 before = zero;
  JacobiRot44(0, 2, zero, w);
  ExpectNear(zero, before, 0.0);
  ExpectNear(w, Matrix44::s_One, 0.0);
}

}  // namespace
