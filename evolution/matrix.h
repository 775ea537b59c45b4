#ifndef KELDRA_EVOLUTION_MATRIX_H
#define KELDRA_EVOLUTION_MATRIX_H

// Fixed-size 4-element vectors and 4x4 row-major matrices of doubles, with
// bases in the order A, C, G, T where rows, columns or elements stand for
// bases. Plain values: copied element by element, never allocating.

struct Vector4 {
  double v[4];

  constexpr Vector4() : v{1.0, 1.0, 1.0, 1.0} {}  // all ones, not zeros
  constexpr Vector4(double a, double b, double c, double d) : v{a, b, c, d} {}
  explicit Vector4(const double* p);  // copies four doubles

  void One();   // all elements 1.0
  void Zero();  // all elements 0.0

  double& operator[](int i) { return v[i]; }
  constexpr const double& operator[](int i) const { return v[i]; }

  static const Vector4 s_One;   // all 1.0
  static const Vector4 s_Zero;  // all 0.0
};

struct Matrix44 {
  double m[4][4];  // m[row][column]; eigenvectors are stored as columns

  constexpr Matrix44() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}  // identity
  // diag on the diagonal, 0 elsewhere
  constexpr explicit Matrix44(const Vector4& d)
      : m{{d[0], 0, 0, 0}, {0, d[1], 0, 0}, {0, 0, d[2], 0}, {0, 0, 0, d[3]}} {}
  explicit Matrix44(const double* p);      // copies sixteen doubles, row-major

  void One();        // the identity
  void Zero();       // all zeros
  void Transpose();  // in place

  double* operator[](int i) { return m[i]; }
  const double* operator[](int i) const { return m[i]; }

  static const Matrix44 s_One;   // identity
  static const Matrix44 s_Zero;  // all zeros
};

// Constant-initialised, so they are ready before any dynamic initialiser runs.
inline constexpr Vector4 Vector4::s_One{1.0, 1.0, 1.0, 1.0};
inline constexpr Vector4 Vector4::s_Zero{0.0, 0.0, 0.0, 0.0};
inline constexpr Matrix44 Matrix44::s_One{};
inline constexpr Matrix44 Matrix44::s_Zero{Vector4{0.0, 0.0, 0.0, 0.0}};

// Each operation writes its result into its first argument.

// r = a * b; each element summed left to right over k = 0..3. r must not be
// a or b (pass a copy of an operand that would alias).
void MatrixMult(Matrix44& r, const Matrix44& a, const Matrix44& b);
// r = x * a.
void MatrixScale(Matrix44& r, const Matrix44& a, double x);
// r = a * diag(v): column j scaled by v[j].
void MatrixScale(Matrix44& r, const Matrix44& a, const Vector4& v);
// r = diag(v) * a: row i scaled by v[i].
void MatrixScale(Matrix44& r, const Vector4& v, const Matrix44& a);
// r[i][j] = a[i][j] * b[i][j].
void MatrixScale(Matrix44& r, const Matrix44& a, const Matrix44& b);
// r = a + b.
void MatrixAdd(Matrix44& r, const Matrix44& a, const Matrix44& b);
// r = a - b.
void MatrixSub(Matrix44& r, const Matrix44& a, const Matrix44& b);

#endif
