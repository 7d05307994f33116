// GDI+ bitmaps from JPEG bytes beside PNG: colours, grey pictures,
// progressive files, and bytes that must not decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "afxwin.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they trust a result.
std::vector<unsigned char> ReadJpegFixture(const char* name) {
  std::ifstream in(std::string(VORLANE_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The pointer returned is never null; a failed decode shows only in the bitmap's status and size.
std::unique_ptr<Gdiplus::Bitmap> DecodeJpegBytes(const std::vector<unsigned char>& bytes) {
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream);
  if (stream) stream->Release();
  return bitmap;
}

// JPEG is lossy, so colours are compared with some slack: an expected 200 accepts 188 to 212.
bool JpegNear(BYTE value, int expected) { return std::abs(static_cast<int>(value) - expected) <= 12; }

}  // namespace

TEST(JpegDecodeTest, ColourGreyAndProgressivePicturesDecode) {
  struct Case {
    const char* file;
    UINT width, height;
    int leftRgb[3], rightRgb[3];
  };
  for (const Case& c : {Case{"halves.jpg", 32, 16, {200, 30, 30}, {30, 30, 200}},
                        Case{"halves_progressive.jpg", 32, 16, {200, 30, 30}, {30, 30, 200}},
                        Case{"grey.jpg", 8, 8, {128, 128, 128}, {128, 128, 128}}}) {
    const auto bytes = ReadJpegFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const auto bitmap = DecodeJpegBytes(bytes);
    ASSERT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok) << c.file;
    EXPECT_EQ(bitmap->GetWidth(), c.width) << c.file;
    EXPECT_EQ(bitmap->GetHeight(), c.height) << c.file;
    Gdiplus::Color left, right;
    // Both samples lie near opposite corners, (2, 3) and (29, 13) in a 32x16 picture, well away
    // from the middle, where compression mixes the two colours.
    ASSERT_EQ(bitmap->GetPixel(2, 3, &left), Gdiplus::Ok);
    ASSERT_EQ(bitmap->GetPixel(static_cast<INT>(c.width) - 3, static_cast<INT>(c.height) - 3, &right), Gdiplus::Ok);
    EXPECT_EQ(left.GetA(), 255) << c.file;
    EXPECT_TRUE(JpegNear(left.GetR(), c.leftRgb[0]) && JpegNear(left.GetG(), c.leftRgb[1]) && JpegNear(left.GetB(), c.leftRgb[2]))
        << c.file << " left " << int(left.GetR()) << "," << int(left.GetG()) << "," << int(left.GetB());
    EXPECT_TRUE(JpegNear(right.GetR(), c.rightRgb[0]) && JpegNear(right.GetG(), c.rightRgb[1]) && JpegNear(right.GetB(), c.rightRgb[2]))
        << c.file << " right " << int(right.GetR()) << "," << int(right.GetG()) << "," << int(right.GetB());
  }
}

TEST(JpegDecodeTest, BytesThatAreNoUsablePictureFail) {
  const auto halves = ReadJpegFixture("halves.jpg");
  // This also guarantees enough bytes for the 40-byte cut below.
  ASSERT_GT(halves.size(), 200u);
  // The frame header (FF C0) holds the height and the width.
  std::size_t frame = 0;
  for (std::size_t i = 0; i + 1 < halves.size(); ++i)
    if (halves[i] == 0xFF && halves[i + 1] == 0xC0) {
      frame = i;
      break;
    }
  ASSERT_GT(frame, 0u);
  auto huge = halves;
  // After the marker come two bytes of length and one of precision, so the height is at offsets 5
  // and 6 and the width at 7 and 8. Replacing the high byte turns 0x0010 into 0x5010, or 20496.
  huge[frame + 5] = 0x50;  // height 0x5010: beyond the largest side
  auto zeroWidth = halves;
  // Both bytes of the width must be cleared to make it zero.
  zeroWidth[frame + 7] = 0;
  zeroWidth[frame + 8] = 0;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"header cut short", std::vector<unsigned char>(halves.begin(), halves.begin() + 40)},
      {"marker only", {0xFF, 0xD8, 0xFF}},
      {"garbage after the marker", {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}},
      {"height beyond the limit", huge},
      {"zero width", zeroWidth},
      {"CMYK", ReadJpegFixture("cmyk.jpg")},
  };
  for (const Case& c : cases) {
    const auto bitmap = DecodeJpegBytes(c.bytes);
    // Which error is reported is left open; what counts is that it is not Ok and that no size is
    // given.
    EXPECT_NE(bitmap->GetLastStatus(), Gdiplus::Ok) << c.name;
    EXPECT_EQ(bitmap->GetWidth(), 0u) << c.name;
  }
}
