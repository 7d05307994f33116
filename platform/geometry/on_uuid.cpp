/*
 * Creates, compares, prints and parses 16-byte ids. Creation takes two 64-bit draws, from the
 * shared seeded engine on the thread that seeded it and from a per-thread random engine elsewhere,
 * then stamps the version and variant bits. Two orders are offered, by field and by raw byte; they
 * disagree on little-endian storage, so one sorted container must keep to one of them. Printing
 * and parsing both go through the same most-significant-first byte sequence, which makes them
 * inverses.
 */
#include "on_uuid.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "on_string.h"

// Constant-initialized, so initializers of other static objects can read it whatever order they
// run in.
constinit const ON_UUID ON_nil_uuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ---- creation ----

namespace {

std::mt19937_64& UuidEngine() {
  // One engine per thread needs no lock; the lambda seeds it once, on the thread's first unseeded
  // draw.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return engine;
}

// Once seeded, the thread that seeded it (the one the documents live on)
// draws from one engine. Workers keep random ids: when they ask is up to
// the scheduler, and their draws would shift the document's.
struct SeededUuids {
  // Guards the three members below, which any thread creating an id reads.
  std::mutex lock;
  bool seeded = false;
  std::thread::id owner;
  std::mt19937_64 engine;
};
SeededUuids& Seeded() {
  // Built on first use, so ids can be made during static initialization too.
  static SeededUuids seeded;
  return seeded;
}

bool DrawSeeded(ON__UINT64& r0, ON__UINT64& r1) {
  SeededUuids& s = Seeded();
  // Held across both draws, so a reseed from another thread cannot fall between the two halves of
  // one id.
  const std::lock_guard<std::mutex> hold(s.lock);
  if (!s.seeded || std::this_thread::get_id() != s.owner) return false;
  r0 = s.engine();
  r1 = s.engine();
  return true;
}

}  // namespace

void ON_SeedUuidCreation(std::uint64_t seed) {
  SeededUuids& s = Seeded();
  const std::lock_guard<std::mutex> hold(s.lock);
  // seed_seq keeps 32 bits of each item, so the seed goes in as two halves; passed whole, its
  // upper half would be lost.
  std::seed_seq words{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32), 0x766f726cu};
  s.engine.seed(words);
  s.seeded = true;
  // A later call from another thread takes ownership over, and the earlier owner goes back to
  // random ids.
  s.owner = std::this_thread::get_id();
}

bool ON_CreateUuid(ON_UUID& uuid) {
  ON__UINT64 r0 = 0, r1 = 0;
  if (!DrawSeeded(r0, r1)) {
    std::mt19937_64& engine = UuidEngine();
    r0 = engine();
    r1 = engine();
  }
  unsigned char bytes[16];
  std::memcpy(bytes, &r0, 8);
  std::memcpy(bytes + 8, &r1, 8);
  std::memcpy(&uuid, bytes, 16);
  // Version 4 (random) and the RFC 4122 variant.
  uuid.Data3 = (ON__UINT16)((uuid.Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF. The fixed bits also
  // mean that a created id is never nil.
  uuid.Data4[0] = (ON__UINT8)((uuid.Data4[0] & 0x3F) | 0x80);
  return true;
}

ON_UUID ON_CreateUuid() {
  ON_UUID uuid;
  ON_CreateUuid(uuid);
  return uuid;
}

bool ON_UuidIsNil(const ON_UUID& uuid) {
  std::uint64_t w[2];
  // Copied out because an ON_UUID need not be aligned for 64-bit reads.
  std::memcpy(w, &uuid, sizeof w);
  return (w[0] | w[1]) == 0;
}
bool ON_UuidIsNotNil(const ON_UUID& uuid) { return !ON_UuidIsNil(uuid); }

// ---- ordering ----

namespace {

template <class T>
int Order(T a, T b) {
  // Compares instead of subtracting: the difference of two unsigned 32-bit fields can wrap and
  // give the wrong sign.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b) {
  if (int r = Order(a.Data1, b.Data1)) return r;
  if (int r = Order(a.Data2, b.Data2)) return r;
  if (int r = Order(a.Data3, b.Data3)) return r;
  for (int i = 0; i < 8; ++i) {
    if (int r = Order(a.Data4[i], b.Data4[i])) return r;
  }
  return 0;
}

// A null pointer sorts before every id.
int ON_UuidCompare(const ON_UUID* a, const ON_UUID* b) {
  // Orders the two "is not null" flags: null against an id gives -1, two nulls give 0.
  if (!a || !b) return Order(a != nullptr, b != nullptr);
  return ON_UuidCompare(*a, *b);
}

namespace {
// Bytes i..i+7 of an id as a number whose order is their memcmp order.
std::uint64_t BigEndianWord(const ON_UUID& id, size_t i) {
  unsigned char b[8];
  std::memcpy(b, reinterpret_cast<const unsigned char*>(&id) + i, 8);
  std::uint64_t w = 0;
  // The first byte ends up on top. Data1 = 256 is stored as 00 01 00 00 and Data1 = 1 as 01 00 00
  // 00, so 256 sorts before 1 here but after it field by field.
  for (unsigned char c : b) w = (w << 8) | c;
  return w;
}
}  // namespace

// The ordered maps of ids compare at every step of every lookup: two word
// comparisons instead of a call of the library's memcmp.
int ON_UuidCompareBytes(const ON_UUID& a, const ON_UUID& b) {
  const std::uint64_t a0 = BigEndianWord(a, 0), b0 = BigEndianWord(b, 0);
  if (a0 != b0) return a0 < b0 ? -1 : 1;
  const std::uint64_t a1 = BigEndianWord(a, 8), b1 = BigEndianWord(b, 8);
  return a1 < b1 ? -1 : (a1 > b1 ? 1 : 0);
}

bool operator==(const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }
bool operator!=(const ON_UUID& a, const ON_UUID& b) { return !(a == b); }

// ---- text ----

namespace {

// Byte order of the text form: Data1, Data2, Data3 most significant first,
// then the Data4 bytes as stored.
void UuidTextBytes(const ON_UUID& u, unsigned char out[16]) {
  // Shifts give the digits in reading order whatever the storage: 0x12345678 lies in memory as 78
  // 56 34 12 but is written as 12 34 56 78.
  out[0] = (unsigned char)(u.Data1 >> 24);
  out[1] = (unsigned char)(u.Data1 >> 16);
  out[2] = (unsigned char)(u.Data1 >> 8);
  out[3] = (unsigned char)u.Data1;
  out[4] = (unsigned char)(u.Data2 >> 8);
  out[5] = (unsigned char)u.Data2;
  out[6] = (unsigned char)(u.Data3 >> 8);
  out[7] = (unsigned char)u.Data3;
  std::memcpy(out + 8, u.Data4, 8);
}

bool IsDashPosition(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int HexValue(unsigned int c) {
  // A negative char arrives as a huge unsigned value, fails all three ranges and yields -1.
  if (c >= '0' && c <= '9') return (int)(c - '0');
  if (c >= 'a' && c <= 'f') return (int)(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return (int)(c - 'A' + 10);
  return -1;
}

bool IsBlank(unsigned int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

template <class Char>
ON_UUID ParseUuid(const Char* s) {
  if (!s) return ON_nil_uuid;
  size_t begin = 0, end = 0;
  while (s[end]) ++end;
  while (begin < end && IsBlank((unsigned int)s[begin])) ++begin;
  while (end > begin && IsBlank((unsigned int)s[end - 1])) --end;
  const bool open = end > begin && s[begin] == '{';
  const bool close = end > begin && s[end - 1] == '}';
  // Braces come as a pair or not at all. A lone "{" opens without closing and is refused here, so
  // the trimming below has two characters to remove.
  if (open != close) return ON_nil_uuid;
  if (open) {
    ++begin;
    --end;
  }
  // Blanks inside the braces still count, so they make the length wrong and the text is refused.
  if (end < begin || end - begin != 36) return ON_nil_uuid;
  unsigned char bytes[16];
  int nibbles = 0;
  for (int i = 0; i < 36; ++i) {
    const unsigned int c = (unsigned int)s[begin + (size_t)i];
    if (IsDashPosition(i)) {
      if (c != '-') return ON_nil_uuid;
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) return ON_nil_uuid;
    // The first digit of a pair assigns the byte and the second fills its low half: "4f" gives
    // 0x40, then 0x4F. The 32 digits left after four dashes set all 16 bytes.
    if (nibbles % 2 == 0) bytes[nibbles / 2] = (unsigned char)(v << 4);
    else bytes[nibbles / 2] = (unsigned char)(bytes[nibbles / 2] | v);
    ++nibbles;
  }
  ON_UUID u;
  // Widened before the shift, since a byte of 0x80 or more moved up 24 places would overflow a
  // signed int.
  u.Data1 = ((ON__UINT32)bytes[0] << 24) | ((ON__UINT32)bytes[1] << 16) | ((ON__UINT32)bytes[2] << 8) | bytes[3];
  u.Data2 = (ON__UINT16)((bytes[4] << 8) | bytes[5]);
  u.Data3 = (ON__UINT16)((bytes[6] << 8) | bytes[7]);
  std::memcpy(u.Data4, bytes + 8, 8);
  return u;
}

}  // namespace

const wchar_t* ON_UuidToString(const ON_UUID& uuid, wchar_t* s) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char bytes[16];
  UuidTextBytes(uuid, bytes);
  int out = 0, nibble = 0;
  for (int i = 0; i < 36; ++i) {
    if (IsDashPosition(i)) {
      s[out++] = L'-';
      continue;
    }
    // nibble counts digits without the dashes: digit 5 is the low half of byte 2.
    const unsigned char b = bytes[nibble / 2];
    s[out++] = (wchar_t)kHex[nibble % 2 == 0 ? b >> 4 : b & 0x0F];
    ++nibble;
  }
  s[out] = 0;
  return s;
}

ON_wString ON_UuidToString(const ON_UUID& uuid) {
  wchar_t s[37];
  return ON_wString(ON_UuidToString(uuid, s));
}

ON_UUID ON_UuidFromString(const wchar_t* s) { return ParseUuid(s); }
ON_UUID ON_UuidFromString(const char* s) { return ParseUuid(s); }
