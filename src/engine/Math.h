// Vector, quaternion, colour and bounds types shared by every layer.
// Conventions: Y is up, +Z is forward and +X is right; angles in the API are degrees; a rotation by a
// positive angle about +Y turns forward towards right (the usual game-engine convention).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace sv {

namespace Mathf {
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// The upper limit is applied last, so `hi` wins if the limits are crossed. A NaN input stays NaN.
inline float Clamp(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}
inline float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}
// Does not extrapolate: Lerp(10, 20, 1.5) is 20.
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
// Returns the target itself once it is within reach, so repeated steps end exactly on it: from 0
// towards 10 by 3 gives 3, 6, 9, 10. maxDelta is expected to be non-negative; a negative one steps
// away from the target.
inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
// The tolerance is absolute, not relative. Near 1000 neighbouring floats are about 6e-5 apart, so
// the default eps accepts only equal values there.
inline bool Approximately(float a, float b, float eps = 1e-5f) {
  return std::fabs(a - b) <= eps;
}
}  // namespace Mathf

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  // Exact comparison by value: 0 equals -0, and a NaN equals nothing. Use Approximately on the
  // components when rounding matters.
  bool operator==(const Vector2&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  static constexpr Vector3 Up() { return {0, 1, 0}; }
  static constexpr Vector3 Down() { return {0, -1, 0}; }
  static constexpr Vector3 Forward() { return {0, 0, 1}; }
  static constexpr Vector3 Back() { return {0, 0, -1}; }
  static constexpr Vector3 Right() { return {1, 0, 0}; }
  static constexpr Vector3 Left() { return {-1, 0, 0}; }

  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // Does not test for zero: dividing by 0 gives infinities or NaN, so callers check the divisor
  // first, as Normalized() does.
  Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  // Compares by value like Vector2; SameBits below is the stricter test that tells 0 from -0.
  bool operator==(const Vector3&) const = default;

  float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Zero stays zero: callers that normalise a missing direction get no direction, not NaN.
  Vector3 Normalized() const {
    float m = Magnitude();
    // Lengths up to 1e-8 count as zero, and so does a NaN length, because the comparison is then
    // false. The result is either about unit length or exactly zero, which lets LookRotation
    // detect a missing direction with one small threshold.
    return m > 1e-8f ? *this / m : Vector3{};
  }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, as swapping the arguments flips the sign. Cross(Up(), Forward()) is Right(),
  // which is how LookRotation gets its right vector.
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // Works on each axis by itself, so the result can be a corner that is neither input: (1, 5, 0)
  // and (3, 2, 0) give (1, 2, 0).
  static Vector3 Min(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  }
  static Vector3 Max(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float m = d.Magnitude();
    // The second test keeps the division below away from a zero distance, which a negative
    // maxDelta would otherwise let through.
    if (m <= maxDelta || m < 1e-8f) return target;
    return current + d / m * maxDelta;
  }
  // Unsigned angle in degrees between two directions; 0 when either is zero.
  static float Angle(Vector3 a, Vector3 b) {
    float d = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
    if (d < 1e-12f) return 0;
    // Rounding can bring the ratio for parallel vectors slightly above 1, where acos would return
    // NaN; the clamp prevents that.
    return std::acos(Mathf::Clamp(Dot(a, b) / d, -1, 1)) * Mathf::kRad2Deg;
  }
};
inline Vector3 operator*(float s, Vector3 v) {
  return v * s;
}
inline std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// A rotation stored as a vector part (x, y, z) and a scalar part w. The default is the identity,
// not all zeros. Rotating vectors and Inverse() expect unit length, so code that builds up
// products should normalise them now and then.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion Identity() { return {}; }
  // Compares components, not rotations: q and -q turn everything alike but are unequal here.
  // Angle() treats them as the same.
  bool operator==(const Quaternion&) const = default;

  // In a * b the right factor is applied first, so a parent's rotation goes on the left of a
  // child's local one.
  Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates without building a matrix. For 90 degrees about Y, u is (0, 0.7071, 0) and w is
  // 0.7071; Forward() gives t = (1.4142, 0, 0), so the sum is (0, 0, 1) + (1, 0, 0) + (0, 0, -1),
  // which is Right().
  Vector3 operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
  }
  Quaternion Inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
  Quaternion Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion with almost no length has no direction to keep, so it becomes the identity
    // instead of NaN.
    return m > 1e-12f ? Quaternion{x / m, y / m, z / m, w / m} : Quaternion{};
  }

  static Quaternion AngleAxis(float degrees, Vector3 axis) {
    Vector3 a = axis.Normalized();
    // A quaternion stores half the angle: 90 degrees uses the sine and cosine of 45, both about
    // 0.7071. The axis may have any non-zero length because it is normalised above.
    float h = degrees * Mathf::kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // Rotation about Z, then X, then Y (so yaw is applied last), all in degrees.
  static Quaternion Euler(float xDeg, float yDeg, float zDeg) {
    // EulerAngles() inverts exactly this product, so changing the order here means changing its
    // formulas too.
    return AngleAxis(yDeg, Vector3::Up()) * AngleAxis(xDeg, Vector3::Right()) *
           AngleAxis(zDeg, Vector3::Forward());
  }
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  // Euler angles in degrees, each in [0, 360), such that Euler(EulerAngles()) reproduces the rotation.
  Vector3 EulerAngles() const;
  // Rotation that turns +Z to `forward` with +Y as close to `up` as possible.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static float Angle(Quaternion a, Quaternion b);
};

// Bit for bit, as caches that skip unchanged poses compare: a zero's sign is a difference, and a NaN equals
// the same NaN.
inline bool SameBits(float a, float b) {
  // 0.0f and -0.0f pass as equal with == but differ in their top bit, so this returns false for
  // them.
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
inline bool SameBits(const Vector3& a, const Vector3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
inline bool SameBits(const Quaternion& a, const Quaternion& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z) && SameBits(a.w, b.w);
}

// Opaque white by default, and alpha defaults to 1 when only three values are given. Nothing
// limits the channels to 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// An axis-aligned box in world space.
struct Bounds {
  Vector3 center;
  // Full edge lengths, not half extents. A negative component makes Min() exceed Max() on that
  // axis, and Contains() then rejects every point.
  Vector3 size;
  Vector3 Min() const { return center - size * 0.5f; }
  Vector3 Max() const { return center + size * 0.5f; }
  Vector3 Extents() const { return size * 0.5f; }
  // Points on a face count as inside.
  bool Contains(Vector3 p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // Boxes overlap only if their ranges overlap on all three axes. Touching counts: ranges -1..1
  // and 1..3 meet at 1 and intersect.
  bool Intersects(const Bounds& o) const {
    Vector3 a = Min(), b = Max(), c = o.Min(), d = o.Max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
  }
  // The corners are not sorted, so `lo` must not exceed `hi` on any axis. Corners at 0 and 4 give
  // centre 2 and size 4.
  static Bounds FromMinMax(Vector3 lo, Vector3 hi) { return {(lo + hi) * 0.5f, hi - lo}; }
};

}  // namespace sv
