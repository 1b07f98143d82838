#include "win32/WindowFont.h"

#include <cwchar>

namespace win32 {

namespace {

constexpr int WindowFontPixels = 12;
constexpr wchar_t SongTypeface[] = L"SimSun";

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool FaceInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  (void)std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  (void)::EnumFontFamiliesExW(screen, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  (void)::ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

int Scaled(int length, UINT dpi) { return ::MulDiv(length, int(dpi), USER_DEFAULT_SCREEN_DPI); }

HFONT CreateWindowFont(UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = -Scaled(WindowFontPixels, dpi);  // the height of the characters, not of the cell
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  // Without SimSun the face stays empty: the charset alone makes the system pick its Chinese font.
  if (FaceInstalled(SongTypeface)) (void)std::wcsncpy(font.lfFaceName, SongTypeface, LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&font);
}

}  // namespace win32
