/*
 * Diagonalizes a symmetric 4x4 matrix by cyclic Jacobi sweeps. EigenSystem sweeps the six upper
 * pairs of a copy in row order. It calls JacobiRot44 on each large enough pair, which rotates the
 * copy and accumulates the rotations into the eigenvectors. Tiny results are snapped to zero at
 * the end.
 */
#include "evolution/CalEigen.h"

#include <cmath>

namespace {

constexpr int kMaxSweepCount = 294;  // 6 * 49: the count when the 50th sweep ends
constexpr double kSnap = 1.1920928955078125e-07;  // 2^-23

void Rotate(double& g, double& h, double s, double tau) {
  const double g0 = g, h0 = h;
  g = g0 - s * (h0 + g0 * tau);
  h = h0 + s * (g0 - h0 * tau);
}

double Snapped(double x) { return (x > -kSnap && x < kSnap) ? 0.0 : x; }

}  // namespace

void JacobiRot44(int p, int q, Matrix44& a, Matrix44& v) {
  const double apq = a[p][q];
  if (apq == 0.0) return;
  const double theta = 0.5 * (a[q][q] - a[p][p]) / apq;
  double t;
  // A huge theta uses the limit 0.5/theta and a theta near 0 gives t = 1; t then takes the sign of
  // theta.
  if (theta < -1.3407807929942596e154 || theta > 1.3407807929942596e154)
    t = 0.5 / theta;
  else if (theta * theta <= 2.220446049250313e-16)
    t = 1.0;
  else
    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
  t = std::copysign(std::fabs(t), theta);
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = t * c;
  const double tau = s / (1.0 + c);
  a[p][p] -= t * apq;
  a[q][q] += t * apq;
  a[p][q] = 0.0;
  // The three ranges of j reach a[p][j] and a[q][j] through their upper-triangle entries.
  for (int j = 0; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
  for (int j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
  for (int j = q + 1; j < 4; ++j) Rotate(a[p][j], a[q][j], s, tau);
  for (int j = 0; j < 4; ++j) Rotate(v[j][p], v[j][q], s, tau);
}

int EigenSystem(const Matrix44& input, Vector4& values, Matrix44& vectors) {
  values.Zero();
  vectors.One();
  Matrix44 a = input;
  int sweep = 0;
  int count = 0;
  for (;;) {
    const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[0][3]) +
                      std::fabs(a[1][2]) + std::fabs(a[1][3]) + std::fabs(a[2][3]);
    if (sm == 0.0) break;
    // The first four sweeps skip elements below 0.0125 of the off-diagonal sum.
    const double threshold = sweep < 4 ? 0.0125 * sm : 0.0;
    for (int p = 0; p < 3; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        const double g = 100.0 * std::fabs(a[p][q]);
        // From the sixth sweep on, an element too small to change either diagonal entry, even
        // times 100, is zeroed without a rotation.
        if (sweep >= 5 && std::fabs(a[p][p]) + g == std::fabs(a[p][p]) &&
            std::fabs(a[q][q]) + g == std::fabs(a[q][q]))
          a[p][q] = 0.0;
        else if (std::fabs(a[p][q]) > threshold)
          JacobiRot44(p, q, a, vectors);
      }
    }
    ++sweep;
    // After the 50th sweep count is 294 and -1 is returned; a matrix cleared in one sweep breaks
    // at the next check with count 6.
    if (count == kMaxSweepCount) return -1;
    count += 6;
  }
  for (int i = 0; i < 4; ++i) {
    values[i] = Snapped(a[i][i]);
    for (int j = 0; j < 4; ++j) vectors[i][j] = Snapped(vectors[i][j]);
  }
  return count;
}
