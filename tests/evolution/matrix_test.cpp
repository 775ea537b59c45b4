/*
 * Checks the 4x4 matrix and 4-vector types: default and constant values, construction from arrays
 * and from a diagonal vector, transpose, and the free functions that multiply, scale, add and
 * subtract into a result passed first. ExpectMatrix compares every element with exact equality, so
 * each expected table must match to the last bit.
 */
#include "evolution/matrix.h"

#include <gtest/gtest.h>

namespace {

void ExpectMatrix(const Matrix44& m, const double (&want)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], want[i][j]) << "element " << i << "," << j;
}

const double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Read row by row: element [i][j] is 4*i + j + 1, so [1][2] is 7 and [3][3] is 16.
const double kCounting[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(Matrix, DefaultsAreOnesAndIdentity) {
  // A default Vector4 holds ones, not zeros.
  const Vector4 v;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], 1.0);
  ExpectMatrix(Matrix44(), kIdentity);
}

TEST(Matrix, Constants) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Vector4::s_One[i], 1.0);
    EXPECT_EQ(Vector4::s_Zero[i], 0.0);
  }
  ExpectMatrix(Matrix44::s_One, kIdentity);
  const double zeros[4][4] = {};
  ExpectMatrix(Matrix44::s_Zero, zeros);
}

TEST(Matrix, ConstructorsAndSetters) {
  const double values[4] = {0.1, 0.2, 0.3, 0.4};
  Vector4 v(values);
  EXPECT_EQ(v[2], 0.3);
  v.Zero();
  EXPECT_EQ(v[3], 0.0);
  v.One();
  EXPECT_EQ(v[0], 1.0);

  const double diag[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}};
  // A Vector4 argument puts its elements on the diagonal and zeros everywhere else.
  ExpectMatrix(Matrix44(Vector4(1, 2, 3, 4)), diag);

  Matrix44 m(kCounting);
  EXPECT_EQ(m[1][2], 7.0);
  m.Zero();
  EXPECT_EQ(m[0][0], 0.0);
  m.One();
  ExpectMatrix(m, kIdentity);
}

TEST(Matrix, TransposeAndSelfAssignment) {
  Matrix44 m(kCounting);
  m.Transpose();
  const double want[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
  ExpectMatrix(m, want);
  // Assigning through a reference to the same object must leave every element as it was.
  Matrix44& same = m;
  m = same;
  ExpectMatrix(m, want);
}

TEST(Matrix, MultiplicationSumsLeftToRight) {
  Matrix44 r;
  MatrixMult(r, Matrix44(kCounting), Matrix44::s_One);
  Matrix44 a(kCounting), b(kCounting);
  b.Transpose();
  // With b the transpose of a, r[i][j] is the dot product of rows i and j of a: r[0][0] = 1+4+9+16
  // = 30 and r[0][1] = 1*5+2*6+3*7+4*8 = 70.
  MatrixMult(r, a, b);
  // Row i of a times row j of a.
  EXPECT_EQ(r[0][0], 30.0);
  EXPECT_EQ(r[0][1], 70.0);
  EXPECT_EQ(r[3][3], 13 * 13 + 14 * 14 + 15 * 15 + 16 * 16);
  // ((1e16 + 1) - 1e16) + 0 loses the 1 that another order would keep.
  const double x[16] = {1e16, 1, -1e16, 0};
  // Only column 0 of col holds ones, so r[0][0] is the sum of row 0 of x taken in k order.
  const double col[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  MatrixMult(r, Matrix44(x), Matrix44(col));
  EXPECT_EQ(r[0][0], 0.0);
}

TEST(Matrix, ScaleForms) {
  const double ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const Matrix44 all(ones);
  const Vector4 v(1, 2, 3, 4);
  Matrix44 r;
  // Matrix first scales column j by v[j]; vector first, below, scales row i by v[i].
  MatrixScale(r, all, v);
  const double byColumn[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
  ExpectMatrix(r, byColumn);
  MatrixScale(r, v, all);
  const double byRow[4][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
  ExpectMatrix(r, byRow);
  // A scalar multiplies every element: 16 * 0.5 = 8.
  MatrixScale(r, Matrix44(kCounting), 0.5);
  EXPECT_EQ(r[3][3], 8.0);
  // Two matrices multiply element by element: [2][1] is 10 * 10 = 100.
  MatrixScale(r, Matrix44(kCounting), Matrix44(kCounting));
  EXPECT_EQ(r[2][1], 100.0);
}

TEST(Matrix, AddAndSubtract) {
  Matrix44 r;
  // s_One is the identity, so only the diagonal gains 1: [0][0] goes from 1 to 2 and [0][1] stays
  // 2.
  MatrixAdd(r, Matrix44(kCounting), Matrix44::s_One);
  EXPECT_EQ(r[0][0], 2.0);
  EXPECT_EQ(r[0][1], 2.0);
  MatrixSub(r, Matrix44(kCounting), Matrix44(kCounting));
  const double zeros[4][4] = {};
  ExpectMatrix(r, zeros);
}

}  // namespace
