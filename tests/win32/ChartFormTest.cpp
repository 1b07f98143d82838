// The Win32 chart's PNG: what the window draws, written through WIC and read back through WIC,
// holds each test's line in the test's own colour; a file that cannot be written gives the
// system's reason.

#include <gtest/gtest.h>

#include "core/run/RunRecord.h"
#include "core/view/ChartView.h"
#include "support/TempDir.h"
#include "win32/ChartForm.h"

#include <wincodec.h>

#include <vector>

namespace {

// A decoded image, with rows of width × 4 bytes and no padding.
struct Image {
  UINT width = 0, height = 0;
  std::vector<BYTE> pixels;  // 32 bits a pixel: blue, green, red, unused
};

// Each WIC step runs only if every earlier one succeeded. The first frame is converted to 32-bit
// BGR. The objects are released in reverse order of creation, skipping any that were never made. A
// failure is reported with its HRESULT in hex, and the image comes back with no pixels.
Image ReadPng(const std::wstring& path) {
  Image image;
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  HRESULT result = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  if (SUCCEEDED(result))
    result = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(result)) result = factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(result))
    result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(result)) result = converter->GetSize(&image.width, &image.height);
  if (SUCCEEDED(result)) {
    // For example, 500 × 400 pixels gives 800,000 bytes.
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    result = converter->CopyPixels(nullptr, image.width * 4, UINT(image.pixels.size()), image.pixels.data());
  }
  for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, factory})
    if (object) object->Release();
  EXPECT_TRUE(SUCCEEDED(result)) << std::hex << result;
  return image;
}

// Counts pixels whose blue, green and red bytes all match exactly, ignoring the fourth byte; the
// at + 3 test skips a partial pixel at the end.
std::size_t PixelsOf(const Image& image, view::Rgb colour) {
  std::size_t count = 0;
  for (std::size_t at = 0; at + 3 < image.pixels.size(); at += 4)
    count += image.pixels[at] == colour.blue && image.pixels[at + 1] == colour.green && image.pixels[at + 2] == colour.red;
  return count;
}

class ChartFormTest : public testing::Test {
 protected:
  // WIC is created through COM, so each test opens an apartment and TearDown closes it; an ASSERT
  // failing here stops the test.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { ::CoUninitialize(); }
  TempDir dir;
};

TEST_F(ChartFormTest, ThePngHoldsEachTestsLineInItsColour) {
  RunRecord record;
  // Thirty seconds of scores: quicksort rises from 1000 to 1290 while prime falls from 3000 to
  // 2420, so the two lines are apart.
  for (int second = 0; second < 30; ++second) {
    record.AddScore("quicksort", second, 1000 + 10 * second);
    record.AddScore("prime", second, 3000 - 20 * second);
  }
  win32::TChartForm chart(nullptr, EnglishLanguage());
  chart.Refresh(record);
  const std::filesystem::path png = dir.path() / "chart.png";
  EXPECT_EQ(chart.WritePng(png.string()), std::nullopt);
  const Image image = ReadPng(png.wstring());
  EXPECT_GT(image.width, 400u);
  EXPECT_GT(image.height, 300u);
  // More than 100 pixels in a test's colour means its line was drawn.
  for (const char* test : {"quicksort", "prime"}) EXPECT_GT(PixelsOf(image, view::TestColour(test)), 100u) << test;
  EXPECT_EQ(PixelsOf(image, view::TestColour("whetstone")), 0u);  // no line of a test that did not run
}

TEST_F(ChartFormTest, AFileThatCannotBeWrittenGivesTheSystemsReason) {
  win32::TChartForm chart(nullptr, EnglishLanguage());
  const RunRecord empty;
  chart.Refresh(empty);
  // The folder does not exist, so WritePng has to give a reason instead of nullopt.
  const std::optional<std::string> reason = chart.WritePng((dir.path() / "no folder" / "chart.png").string());
  ASSERT_TRUE(reason);
  EXPECT_FALSE(reason->empty());
}

}  // namespace
