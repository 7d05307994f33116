/*
 * Checks how a curl record is turned into a map of numbers keyed by GUID and back, and which
 * records count as valid. Writing clears the map, clamps the values and refuses a frame that is
 * not finite. Reading starts from the defaults, takes the finite channels, and then normalises,
 * which repairs radii, lengths and directions before validity is reported. The tests therefore pin
 * the ids and their order, the round trip, the repairs one by one, the validity limits, and that
 * normalising a second time changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "on_string.h"
#include "on_uuid.h"
#include "deform/CurlParams.h"
#include "test_values.h"

namespace {

TEST(CurlParams, CurlChannelIdsAreTheStoredOnes) {
  // The ids are stored in documents: each must stay the exact GUID.
  const char* const texts[CurlChannel::kCount] = {
      "{fdc8083d-1955-4d26-9b8a-72608ea068d6}", "{9c0dc4f8-aef2-4f44-92b6-e383afb47ce6}",
      "{6f6d656e-f771-40f6-bc13-feec9e4c0216}", "{feaa88e7-9a29-4f4b-87a9-8a9ee41b81e2}",
      "{52726dc4-b157-4762-8e82-12746027760e}", "{f8bb147c-7a33-4112-804d-4a3f880553e2}",
      "{164f0ec5-5658-4e39-aaea-22e1d92c662e}", "{0ea3f4c3-a9f8-4f0e-b7d3-b0f0d0515f43}",
      "{3bd16994-11d1-4f54-9f27-4b0ef8d9cfb2}", "{abe66fde-f9bb-413e-a04b-65fa9981330e}",
      "{8030e9ef-1772-4476-8dc8-941eb7a1489b}", "{16db7280-e46b-459e-a7e6-5b2f4ce10743}",
      "{b0e58633-5b15-4e30-8235-43d2fbb555b3}", "{f63287e1-6e51-46d2-a86b-9a10a785c2c2}",
      "{5f51900a-4ae0-46d0-9d8f-4b7026bcb11e}", "{7a2fb55b-53e8-4fb2-9e21-5ccefc474b0c}",
      "{65b0f4d5-8d8c-4c01-9c61-7b8ed5c0b9f7}"};
  // Both sides pass through the same GUID formatting, so letter case does not matter and a failure
  // prints readable ids along with the index.
  for (int i = 0; i < CurlChannel::kCount; ++i)
    EXPECT_EQ(ON_UuidToString(CurlChannel::kAll[i]), ON_UuidToString(ON_UuidFromString(texts[i]))) << i;
  // Ties two named ids to their places in the array, since the expected values of the round trip
  // below rely on that order.
  EXPECT_EQ(CurlChannel::kAll[9], CurlChannel::InnerRadius);
  EXPECT_EQ(CurlChannel::kAll[16], CurlChannel::Reverse);
}

// Directions get a tolerance of 1e-15 because unitizing them rounds. The other fields must match
// exactly, which also lets an infinite radius equal an infinite one, where a difference would be
// NaN.
void ExpectCurlEqual(const CurlParams& expected, const CurlParams& actual, const std::string& what) {
  EXPECT_EQ(actual.Origin, expected.Origin) << what;
  EXPECT_NEAR((actual.Axis - expected.Axis).Length(), 0.0, 1e-15) << what;
  EXPECT_NEAR((actual.Tangent - expected.Tangent).Length(), 0.0, 1e-15) << what;
  EXPECT_EQ(actual.InnerRadius, expected.InnerRadius) << what;
  EXPECT_EQ(actual.OuterRadius, expected.OuterRadius) << what;
  EXPECT_EQ(actual.Length, expected.Length) << what;
  EXPECT_EQ(actual.StraightTail, expected.StraightTail) << what;
  EXPECT_EQ(actual.Strength, expected.Strength) << what;
  EXPECT_EQ(actual.Rolling, expected.Rolling) << what;
  EXPECT_EQ(actual.DomainLength, expected.DomainLength) << what;
  EXPECT_EQ(actual.Reverse, expected.Reverse) << what;
}

TEST(CurlParams, DefaultCurlParamsRoundTripThroughChannels) {
  // An id that belongs to no curl channel. It must vanish, so the write has to clear the map first
  // and not merely add to it.
  CurlChannelMap channels{{ON_UuidFromString("{00000000-0000-0000-0000-000000000001}"), 5.0}};
  ASSERT_TRUE(CurlParamsToChannels(CurlParams(), channels));
  ASSERT_EQ(channels.size(), 17u);  // the stale entry is gone
  // In the order of the id array: the origin at zero, the axis (0, 0, 1), the tangent (1, 0, 0),
  // the radii 1 and 2, the length 10, and then the remaining values with flags written as 0 or 1.
  const double expected[CurlChannel::kCount] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 2, 10, 1, 1, 0, 0, 0};
  for (int i = 0; i < CurlChannel::kCount; ++i) EXPECT_EQ(channels.at(CurlChannel::kAll[i]), expected[i]) << i;

  CurlParams back;
  back.Reverse = true;  // overwritten by the rebuild
  EXPECT_TRUE(CurlParamsFromChannels(channels, back));
  ExpectCurlEqual(CurlParams(), back, "round trip");
}

TEST(CurlParams, ChannelEncodingClampsOnWrite) {
  CurlParams params;
  // A strength of 1.7 is stored as 1 and a domain of -3 as 0, while the true flag becomes 1.
  params.Strength = 1.7;
  params.DomainLength = -3;
  params.Rolling = true;
  CurlChannelMap channels;
  ASSERT_TRUE(CurlParamsToChannels(params, channels));
  EXPECT_EQ(channels.at(CurlChannel::Strength), 1.0);
  EXPECT_EQ(channels.at(CurlChannel::DomainLength), 0.0);
  EXPECT_EQ(channels.at(CurlChannel::Rolling), 1.0);

  CurlParams badOrigin;
  badOrigin.Origin.y = kNaN;
  // The map still holds the successful write from above. A refused write must leave it empty, so
  // that old values cannot pass for the new record.
  EXPECT_FALSE(CurlParamsToChannels(badOrigin, channels));
  EXPECT_TRUE(channels.empty());
  CurlParams badAxis;
  badAxis.Axis.z = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(CurlParamsToChannels(badAxis, channels));
  CurlParams badTangent;
  badTangent.Tangent.x = kNaN;
  EXPECT_FALSE(CurlParamsToChannels(badTangent, channels));
}

TEST(CurlParams, ChannelsRebuildAndNormalise) {
  namespace C = CurlChannel;
  // One input map with the record it must produce. The name is printed when the row fails.
  struct Row {
    const char* name;
    CurlChannelMap channels;
    // The expected return value. The record is compared in either case, so a refused row also
    // fixes what the caller is left with.
    bool valid;
    CurlParams expected;
  };
  // Starts from the default record, so a row's expectation spells out just the fields that differ
  // from it.
  const auto with = [](auto change) {
    CurlParams p;
    change(p);
    return p;
  };
  // Repairs come before the ordering of the radii: inner -4 first becomes 1 and then swaps with
  // outer 0.5, giving 0.5 and 1. For the axis along Y, the tangent (3, 5, 0) loses its Y part and
  // (3, 0, 0) is unitized to (1, 0, 0). Doubling 1e308 exceeds the range of a double, so that
  // outer radius becomes infinite and the record is not valid.
  const Row rows[] = {
      {"inner 5 alone swaps with the default outer", {{C::InnerRadius, 5}}, true,
       with([](CurlParams& p) { p.InnerRadius = 2, p.OuterRadius = 5; })},
      {"vanishing outer becomes twice the inner", {{C::InnerRadius, 3}, {C::OuterRadius, 0}}, true,
       with([](CurlParams& p) { p.InnerRadius = 3, p.OuterRadius = 6; })},
      {"vanishing inner becomes 1", {{C::InnerRadius, -4}, {C::OuterRadius, 0.5}}, true,
       with([](CurlParams& p) { p.InnerRadius = 0.5, p.OuterRadius = 1; })},
      {"flag at 0.5 is off, above is on", {{C::StraightTail, 0.5}, {C::Reverse, 0.51}, {C::Rolling, 2}}, true,
       with([](CurlParams& p) { p.StraightTail = false, p.Reverse = true, p.Rolling = true, p.Length = 10; })},
      {"strength clamped", {{C::Strength, -0.2}}, true, with([](CurlParams& p) { p.Strength = 0; })},
      {"axis unitized, tangent made perpendicular",
       {{C::AxisX, 0}, {C::AxisY, 2}, {C::AxisZ, 0}, {C::TangentX, 3}, {C::TangentY, 5}, {C::TangentZ, 0}}, true,
       with([](CurlParams& p) { p.Axis = ON_3dVector(0, 1, 0), p.Tangent = ON_3dVector(1, 0, 0); })},
      {"zero axis becomes Z, tangent along it becomes Z x X",
       {{C::AxisX, 0}, {C::AxisY, 0}, {C::AxisZ, 0}, {C::TangentX, 0}, {C::TangentY, 0}, {C::TangentZ, 4}}, true,
       with([](CurlParams& p) { p.Tangent = ON_3dVector(0, 1, 0); })},
      {"tangent along the X axis gives X", {{C::AxisX, 1}, {C::AxisZ, 0}, {C::TangentX, 1}}, true,
       with([](CurlParams& p) { p.Axis = ON_3dVector::XAxis, p.Tangent = ON_3dVector::XAxis; })},
      {"length clamped into the domain", {{C::DomainLength, 5}, {C::Length, 8}}, true,
       with([](CurlParams& p) { p.DomainLength = 5, p.Length = 5; })},
      {"negative length in a domain", {{C::DomainLength, 5}, {C::Length, -1}}, true,
       with([](CurlParams& p) { p.DomainLength = 5, p.Length = 0; })},
      {"no domain, not rolling: vanishing length is 10", {{C::Length, 0}}, true, CurlParams()},
      {"rolling keeps a zero length, negative becomes 0", {{C::Rolling, 1}, {C::Length, -3}}, true,
       with([](CurlParams& p) { p.Rolling = true, p.Length = 0; })},
      {"negative domain becomes 0", {{C::DomainLength, -4}, {C::Length, 2}}, true,
       with([](CurlParams& p) { p.Length = 2; })},
      {"non-finite channels keep their defaults",
       {{C::OriginX, kNaN}, {C::Strength, std::numeric_limits<double>::infinity()}, {C::Reverse, kNaN}}, true,
       CurlParams()},
      {"an outer radius that overflows is not valid", {{C::InnerRadius, 1e308}, {C::OuterRadius, -1}}, false,
       with([](CurlParams& p) { p.InnerRadius = 1e308, p.OuterRadius = std::numeric_limits<double>::infinity(); })},
  };
  for (const Row& row : rows) {
    CurlParams params;
    EXPECT_EQ(CurlParamsFromChannels(row.channels, params), row.valid) << row.name;
    ExpectCurlEqual(row.expected, params, row.name);
  }
}

TEST(CurlParams, CurlValidity) {
  EXPECT_TRUE(CurlParams().IsValid());
  // Edits a default record and asks for its validity directly, with no normalising in between that
  // could repair the value first.
  const auto valid = [](auto change) {
    CurlParams p;
    change(p);
    return p.IsValid();
  };
  // The shortest axis accepted lies between this length of 1e-10 and the 1e-9 of the next case.
  EXPECT_FALSE(valid([](CurlParams& p) { p.Axis = ON_3dVector(0, 0, 1e-10); }));
  EXPECT_TRUE(valid([](CurlParams& p) { p.Axis = ON_3dVector(0, 0, 1e-9); }));  // unnormalised is fine
  // The limit itself is refused: the inner radius must be greater than the epsilon.
  EXPECT_FALSE(valid([](CurlParams& p) { p.InnerRadius = kCurlEpsilon; }));
  EXPECT_FALSE(valid([](CurlParams& p) { p.Strength = 1.0000001; }));
  // An excess of 0.001 over the domain is refused, while the 1e-13 of the next case passes as
  // rounding.
  EXPECT_FALSE(valid([](CurlParams& p) { p.DomainLength = 4, p.Length = 4.001; }));
  EXPECT_TRUE(valid([](CurlParams& p) { p.DomainLength = 4, p.Length = 4 + 1e-13; }));
  EXPECT_TRUE(valid([](CurlParams& p) { p.InnerRadius = 3, p.OuterRadius = 1; }));  // order not required
  EXPECT_FALSE(valid([](CurlParams& p) { p.Origin.z = kNaN; }));
}

// Normalising twice changes nothing, also where the axis lies almost along
// the tangent and the projection cancels nearly all of it.
TEST(CurlParams, NormalisedCurlDirectionsAreSquareToTheLastBits) {
  // For the first axis, removing its share from X leaves a vector only about 2.9e-10 long.
  // Rounding errors near 1e-16 grow to some 4e-7 when that is unitized, so one projection alone
  // cannot reach 1e-15. The last axis is already square to X and covers the ordinary case.
  for (const ON_3dVector& axis : {ON_3dVector(2e10, 5.31, 2.2), ON_3dVector(1, 1e-7, 0), ON_3dVector(0, 1, 1)}) {
    CurlParams p;
    p.Axis = axis;
    p.Tangent = ON_3dVector::XAxis;
    ASSERT_TRUE(NormaliseCurlParams(p));
    // The product of two vectors is their dot product, which is 0 when they are square to each
    // other.
    EXPECT_LE(std::fabs(p.Tangent * p.Axis), 1e-15) << axis.x;
    CurlParams again = p;
    ASSERT_TRUE(NormaliseCurlParams(again));
    EXPECT_LE((again.Tangent - p.Tangent).Length(), 1e-15) << axis.x;
  }
}

}  // namespace
