/*
 * Implements the element loops behind the vector and matrix types: constructors copy from raw
 * arrays, One and Zero copy the shared constants, and Transpose works in place. Each free function
 * writes all sixteen elements of its first argument r, so r needs no reset beforehand. Every
 * function except MatrixMult reads only a[i][j], b[i][j] or v at the index it is writing, so for
 * them r may be the same object as an operand.
 */
#include "evolution/matrix.h"

Vector4::Vector4(const double* p) : v{p[0], p[1], p[2], p[3]} {}

void Vector4::One() { *this = s_One; }
void Vector4::Zero() { *this = s_Zero; }

// The source is read row by row: p[5] lands in m[1][1].
Matrix44::Matrix44(const double* p) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = p[4 * i + j];
}

void Matrix44::One() { *this = s_One; }
void Matrix44::Zero() { *this = s_Zero; }

void Matrix44::Transpose() {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const double t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
}

void MatrixMult(Matrix44& r, const Matrix44& a, const Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = ((a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j]) + a[i][3] * b[3][j];
}

void MatrixScale(Matrix44& r, const Matrix44& a, double x) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = x * a[i][j];
}

void MatrixScale(Matrix44& r, const Matrix44& a, const Vector4& v) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] * v[j];
}

void MatrixScale(Matrix44& r, const Vector4& v, const Matrix44& a) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = v[i] * a[i][j];
}

void MatrixScale(Matrix44& r, const Matrix44& a, const Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] * b[i][j];
}

void MatrixAdd(Matrix44& r, const Matrix44& a, const Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] + b[i][j];
}

void MatrixSub(Matrix44& r, const Matrix44& a, const Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] - b[i][j];
}
