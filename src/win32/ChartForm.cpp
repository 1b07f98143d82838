/*
 * Draws a run's chart with GDI into any device context, and the window and the PNG export share
 * that drawing. Refresh rebuilds chart_ from a RunRecord and invalidates the window. WM_PAINT then
 * has Draw paint into an off-screen bitmap and copies it to the screen. The save button asks for a
 * path, and WritePng has Draw paint the same chart into a 32-bit DIB section, which WIC encodes as
 * PNG. Every length is given at 96 DPI and scaled to the window's DPI at the moment of drawing.
 */
#include "win32/ChartForm.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/platform/windows/WideText.h"
#include "win32/FileDialogs.h"
#include "win32/WindowFont.h"

namespace win32 {

namespace {

using platform::windows::Wide;

// Client size at 96 DPI; its bottom strip of ButtonHeight + 2 * Margin holds the save button and
// is left out of both the painted chart and the PNG.
constexpr view::Size ClientSize{800, 500};
constexpr int ButtonHeight = 25, ButtonWidth = 100, Margin = 8;
// Around the plot, at 96 DPI: the notes above, the score axis's labels on the left, the sensor
// axes on the right, the time axis's labels and the legend below.
constexpr int NotesHeight = 52, LeftAxis = 64, RightAxis = 56, BottomAxis = 40, LegendRow = 18;

COLORREF ColourOf(view::Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

int PenStyle(view::LinePen pen) {
  switch (pen) {
    case view::LinePen::Dashed: return PS_DASH;
    case view::LinePen::Dotted: return PS_DOT;
    case view::LinePen::Solid: break;
  }
  return PS_SOLID;
}

// labelFormat is a printf format that receives one double; anything past 63 characters is cut off.
std::string Label(const view::ChartAxis& axis, double value) {
  char text[64];
  (void)std::snprintf(text, sizeof text, axis.labelFormat, value);
  return text;
}

// text with its top at y, its left, centre or right (align: TA_LEFT, TA_CENTER, TA_RIGHT) at x.
void Text(HDC context, int x, int y, const std::string& text, UINT align) {
  std::wstring wide = Wide(text);
  SIZE size{};
  (void)::GetTextExtentPoint32W(context, wide.c_str(), int(wide.size()), &size);
  // TA_CENTER's bits include TA_RIGHT's, so centre must be tested first: text 80 pixels wide at x
  // = 200 starts at 160 when centred and at 120 when right-aligned.
  const int left = (align & TA_CENTER) == TA_CENTER ? x - size.cx / 2 : (align & TA_RIGHT) ? x - size.cx : x;
  RECT box{left, y, left + size.cx, y + size.cy};
  (void)::DrawTextW(context, wide.data(), int(wide.size()), &box, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
}

// Where a value lands on an axis drawn from low to high pixels.
int Position(const view::ChartAxis& axis, double value, int low, int high) {
  // An empty or inverted range uses a span of 1, so values still map by their offset from min;
  // e.g. min 0, max 100, low 400, high 100: value 25 lands at 400 + round(0.25 * -300) = 325.
  const double span = axis.max > axis.min ? axis.max - axis.min : 1;
  return low + int(std::lround((value - axis.min) / span * (high - low)));
}

// Falls back to the score axis when the chart has no axis for the line's scale.
const view::ChartAxis& AxisOf(const view::ChartView& chart, view::ChartScale scale) {
  if (scale == view::ChartScale::Temperature && chart.temperature) return *chart.temperature;
  if (scale == view::ChartScale::Clock && chart.clock) return *chart.clock;
  return chart.score;
}

// A GDI object selected into a context while it lives.
class Selected {
 public:
  // Takes ownership of object: the destructor puts the previous object back and then deletes this
  // one, so it must not be a stock object or one shared elsewhere.
  Selected(HDC context, HGDIOBJ object) : context_(context), object_(object), previous_(::SelectObject(context, object)) {}
  ~Selected() {
    (void)::SelectObject(context_, previous_);
    (void)::DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC context_;
  HGDIOBJ object_, previous_;
};

}  // namespace

TChartForm::TChartForm(HWND owner, const Language& language)
    : FormWindow(owner, L"TChartForm", view::ChartFormTitle(language), ClientSize), language_(language) {
  Add(L"BUTTON", view::SavePngCaption(language), BS_PUSHBUTTON | WS_TABSTOP,
      {ClientSize.width - Margin - ButtonWidth, ClientSize.height - Margin - ButtonHeight, ButtonWidth, ButtonHeight},
      SavePngId);
}

void TChartForm::Refresh(const RunRecord& record) {
  // Only rebuilds the view and invalidates; the drawing happens at the next WM_PAINT.
  chart_ = view::ChartOf(record, language_);
  (void)::InvalidateRect(Handle(), nullptr, TRUE);
}

// Everything at 96 DPI scaled to the window's.
void TChartForm::Draw(HDC context, const RECT& area) const {
  // Draw reads only chart_ and the DPI, which is why WritePng can call it on its own context at
  // any time.
  const UINT dpi = Dpi();
  const auto scaled = [dpi](int length) { return Scaled(length, dpi); };
  (void)::FillRect(context, &area, ::GetSysColorBrush(COLOR_WINDOW));
  const Selected font(context, CreateWindowFont(dpi));
  (void)::SetBkMode(context, TRANSPARENT);
  (void)::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));

  int noteY = area.top + scaled(Margin);
  // Each non-empty note takes a 14-pixel row; an empty note leaves no gap.
  for (const std::string* note : {&chart_.scoreNote, &chart_.sensorNote})
    if (!note->empty()) {
      Text(context, area.left + scaled(Margin), noteY, *note, TA_LEFT | TA_TOP);
      noteY += scaled(14);
    }
  // The number of legend rows is the ceiling of entries / 4, where the entries are the lines plus
  // the mark; e.g. 5 lines and a mark give (6 + 3) / 4 = 2 rows.
  const int legendRows = int((chart_.lines.size() + (chart_.mark ? 1 : 0) + 3) / 4);
  // The plot's bottom edge sits above the time labels, the legend rows and a further ButtonHeight.
  const RECT plot{area.left + scaled(LeftAxis), area.top + scaled(NotesHeight),
                  area.right - scaled(RightAxis), area.bottom - scaled(BottomAxis + LegendRow * legendRows + ButtonHeight)};
  // When the area is too small for any plot, only the background and the notes are drawn.
  if (plot.right <= plot.left || plot.bottom <= plot.top) return;

  // The frame, the ticks with their labels and the axes' titles.
  {
    // NULL_BRUSH makes Rectangle draw only the frame. The +1 offsets are there because Rectangle
    // leaves out its right and bottom edges, so the frame meets the gridlines drawn at plot.right
    // and plot.bottom.
    const Selected pen(context, ::CreatePen(PS_SOLID, 1, RGB(160, 160, 160)));
    (void)::SelectObject(context, ::GetStockObject(NULL_BRUSH));
    (void)::Rectangle(context, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    for (int tick = 0; tick < chart_.score.ticks; ++tick) {
      // Ticks are spaced evenly from min to max, both ends included, and max(1, ...) avoids a
      // division by zero when there is one tick, which sits at min; e.g. min 0, max 100 with 5
      // ticks gives 0, 25, 50, 75, 100.
      const double value = chart_.score.min + (chart_.score.max - chart_.score.min) * tick / std::max(1, chart_.score.ticks - 1);
      // Passing bottom as low and top as high makes larger scores draw higher.
      const int y = Position(chart_.score, value, plot.bottom, plot.top);
      (void)::MoveToEx(context, plot.left, y, nullptr);
      (void)::LineTo(context, plot.right, y);
      // Each label is right-aligned 4 pixels left of the frame and raised 6 pixels so that it sits
      // roughly centred on its gridline.
      Text(context, plot.left - scaled(4), y - scaled(6), Label(chart_.score, value), TA_RIGHT | TA_TOP);
    }
    for (int tick = 0; tick < chart_.time.ticks; ++tick) {
      const double value = chart_.time.min + (chart_.time.max - chart_.time.min) * tick / std::max(1, chart_.time.ticks - 1);
      const int x = Position(chart_.time, value, plot.left, plot.right);
      (void)::MoveToEx(context, x, plot.top, nullptr);
      (void)::LineTo(context, x, plot.bottom);
      Text(context, x, plot.bottom + scaled(3), Label(chart_.time, value), TA_CENTER | TA_TOP);
    }
  }
  // The time axis's title goes under its tick labels, which start 3 pixels below the plot.
  Text(context, (plot.left + plot.right) / 2, plot.bottom + scaled(18), chart_.time.title, TA_CENTER | TA_TOP);
  Text(context, area.left + scaled(Margin), plot.top - scaled(15), chart_.score.title, TA_LEFT | TA_TOP);
  int rightTitle = plot.top - scaled(15);
  // The temperature and clock axes share the plot's right edge and draw no gridlines. Their titles
  // stack upward in 14-pixel steps, and clock labels move 12 pixels down so they do not cover
  // temperature labels at the same height.
  for (const std::optional<view::ChartAxis>* axis : {&chart_.temperature, &chart_.clock}) {
    if (!*axis) continue;
    Text(context, area.right - scaled(Margin), rightTitle, (*axis)->title, TA_RIGHT | TA_TOP);
    rightTitle -= scaled(14);
    for (int tick = 0; tick < (*axis)->ticks; ++tick) {
      const double value = (*axis)->min + ((*axis)->max - (*axis)->min) * tick / std::max(1, (*axis)->ticks - 1);
      const int y = Position(**axis, value, plot.bottom, plot.top);
      Text(context, plot.right + scaled(4), y - scaled(6) + (axis == &chart_.clock ? scaled(12) : 0), Label(**axis, value),
           TA_LEFT | TA_TOP);
    }
  }

  // The lines, clipped to the plot.
  const HRGN clip = ::CreateRectRgn(plot.left, plot.top, plot.right + 1, plot.bottom + 1);
  (void)::SelectClipRgn(context, clip);
  for (const view::ChartLine& line : chart_.lines) {
    // Solid lines are 2 scaled pixels wide. Dashed and dotted lines stay 1 pixel wide, because GDI
    // draws those styles only at width 1.
    const Selected pen(context, ::CreatePen(PenStyle(line.pen), line.pen == view::LinePen::Solid ? scaled(2) : 1,
                                            ColourOf(line.colour)));
    const view::ChartAxis& axis = AxisOf(chart_, line.scale);
    std::vector<POINT> points;
    // x converts seconds into the time axis's unit through secondsPerUnit; y uses the line's own
    // axis.
    for (const ChartPoint& point : line.series->Points())
      points.push_back({Position(chart_.time, point.seconds / chart_.secondsPerUnit, plot.left, plot.right),
                        Position(axis, point.value, plot.bottom, plot.top)});
    // Polyline needs two points, so a lone point becomes a segment 1 pixel long.
    if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
    if (!points.empty()) (void)::Polyline(context, points.data(), int(points.size()));
  }
  // The mark's position is already in time-axis units and is not divided by secondsPerUnit; like
  // the lines, it is clipped to the plot.
  if (chart_.mark) {
    const Selected pen(context, ::CreatePen(PenStyle(chart_.mark->pen), 1, ColourOf(chart_.mark->colour)));
    const int x = Position(chart_.time, chart_.mark->at, plot.left, plot.right);
    (void)::MoveToEx(context, x, plot.top, nullptr);
    (void)::LineTo(context, x, plot.bottom);
  }
  (void)::SelectClipRgn(context, nullptr);
  (void)::DeleteObject(clip);

  // The legend: a sample of each line and its name, four to a row.
  const int columnWidth = (plot.right - plot.left) / 4;
  // Legend entries keep the lines' order, with the mark last, which matches the count behind
  // legendRows.
  std::vector<std::pair<std::string, std::pair<view::Rgb, view::LinePen>>> entries;
  for (const view::ChartLine& line : chart_.lines) entries.push_back({line.name, {line.colour, line.pen}});
  if (chart_.mark) entries.push_back({chart_.mark->name, {chart_.mark->colour, chart_.mark->pen}});
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // Entries run four to a row, left to right; e.g. index 5 goes in column 1 of row 1.
    const int x = plot.left + columnWidth * int(index % 4);
    const int y = plot.bottom + scaled(BottomAxis) + scaled(LegendRow) * int(index / 4);
    const Selected pen(context, ::CreatePen(PenStyle(entries[index].second.second), scaled(2),
                                            ColourOf(entries[index].second.first)));
    (void)::MoveToEx(context, x, y + scaled(7), nullptr);
    (void)::LineTo(context, x + scaled(20), y + scaled(7));
    Text(context, x + scaled(26), y, entries[index].first, TA_LEFT | TA_TOP);
  }
}

LRESULT TChartForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  // The whole client area is built in a memory bitmap, so the screen receives each frame in a
  // single copy.
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    const HDC context = ::BeginPaint(Handle(), &paint);
    RECT area;
    (void)::GetClientRect(Handle(), &area);
    // Drawn off the screen first, so that a refresh does not flicker.
    const HDC memory = ::CreateCompatibleDC(context);
    // The bitmap is compatible with the window's context, not with the memory context, whose
    // initial bitmap is monochrome.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(context, area.right, area.bottom);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    (void)::FillRect(memory, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT chart = area;
    // The button strip is left out of Draw, and BitBlt copies only down to chart.bottom, so the
    // button's part of the screen is never painted over.
    chart.bottom -= Scaled(ButtonHeight + 2 * Margin, Dpi());
    Draw(memory, chart);
    (void)::BitBlt(context, 0, 0, area.right, chart.bottom, memory, 0, 0, SRCCOPY);
    (void)::SelectObject(memory, previous);
    (void)::DeleteObject(bitmap);
    (void)::DeleteDC(memory);
    (void)::EndPaint(Handle(), &paint);
    return 0;
  }
  // Returning nonzero stops the system from erasing the background before WM_PAINT covers every
  // chart pixel.
  if (message == WM_ERASEBKGND) return 1;  // the paint covers it
  return FormWindow::Message(message, wParam, lParam);
}

void TChartForm::Command(int id, int) {
  if (id == SavePngId) SavePng();
}

void TChartForm::SavePng() {
  // The dialog adds no suffix because the suffix is null; view::PngFileName turns the chosen path
  // into the name that is actually written.
  const std::optional<std::string> path = AskFileToSave(Handle(), {"PNG (*.png)", L"*.png", nullptr}, true);
  if (!path) return;
  const std::string name = view::PngFileName(*path);
  // A failure is reported with the caption, the name and the system's reason.
  if (const std::optional<std::string> reason = WritePng(name))
    (void)::MessageBoxW(Handle(), Wide(view::CannotWriteCaption(language_) + " " + name + ": " + *reason).c_str(),
                        L"Kelvara", MB_OK | MB_ICONERROR);
}

std::optional<std::string> TChartForm::WritePng(const std::string& path) const {
  // The image has the window's chart size at its current DPI, whatever the window's actual client
  // size, and it leaves out the button strip.
  RECT area{0, 0, Scaled(ClientSize.width, Dpi()), Scaled(ClientSize.height - ButtonHeight - 2 * Margin, Dpi())};
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = area.right;
  // A negative height gives top-down rows, so the first row in memory is the top one, which is the
  // order WritePixels expects.
  info.bmiHeader.biHeight = -area.bottom;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  // At 32 bits per pixel each row is exactly width * 4 bytes with no padding, which the stride and
  // buffer size passed to WritePixels depend on.
  info.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  // pixels points at the DIB's bits, which WritePixels later reads directly.
  const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  (void)::ReleaseDC(nullptr, screen);
  const HGDIOBJ previous = ::SelectObject(memory, bitmap);
  Draw(memory, area);
  (void)::GdiFlush();

  // CoUninitialize is called only when this call succeeded, S_FALSE included, so an apartment the
  // thread already holds in another mode is left alone.
  HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool initialised = SUCCEEDED(result);
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  result = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  // Each step runs only if every step before it succeeded, so result holds the first failure.
  if (SUCCEEDED(result)) result = factory->CreateStream(&stream);
  if (SUCCEEDED(result)) result = stream->InitializeFromFilename(Wide(path).c_str(), GENERIC_WRITE);
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(result)) result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result)) result = frame->SetSize(UINT(area.right), UINT(area.bottom));
  // A DIB's pixels are stored as blue, green, red and one unused byte, which is this WIC format.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  if (SUCCEEDED(result))
    result = frame->WritePixels(UINT(area.bottom), UINT(area.right) * 4, UINT(area.right) * UINT(area.bottom) * 4,
                                static_cast<BYTE*>(pixels));
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  // Objects are released from the last created to the first, and steps that were never reached
  // left theirs null.
  for (IUnknown* object : std::initializer_list<IUnknown*>{frame, encoder, stream, factory})
    if (object) object->Release();
  if (initialised) ::CoUninitialize();

  (void)::SelectObject(memory, previous);
  (void)::DeleteObject(bitmap);
  (void)::DeleteDC(memory);
  if (SUCCEEDED(result)) return std::nullopt;
  // HRESULT_CODE keeps the low 16 bits of the failure, which are passed to ErrorText as a system
  // error number.
  return platform::windows::ErrorText(DWORD(HRESULT_CODE(result)));
}

}  // namespace win32
