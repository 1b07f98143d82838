// The child that the Windows tests of ChildProcess start, in place of the shell and tools the
// Linux tests use. The first argument says what it does:
//   args A...          prints each argument as [A] on a line of its own (UTF-8)
//   exit N             exits with status N
//   flood FIRST N      writes N bytes to FIRST (out or err), then N to the other
//   echo               copies standard input to standard output
//   head N             copies the first N bytes of standard input, then exits
//   env NAME...        prints NAME=value, or NAME alone when it is not set
//   cwd                prints the working folder
//   sleep TEXT...      prints the texts with a pause of 100 ms after each, then sleeps 60 s

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
  return text;
}

std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void Put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Flood(std::FILE* stream, char letter, std::size_t bytes) {
  const std::string line = std::string(3, letter) + "\n";
  std::string text;
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  Put(stream, text);
}

}  // namespace

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::vector<std::string> arguments = Arguments();
  if (arguments.empty()) return 100;
  const std::string& what = arguments[0];
  if (what == "args") {
    for (std::size_t i = 1; i < arguments.size(); ++i) Put(stdout, "[" + arguments[i] + "]\n");
  } else if (what == "exit") {
    return std::atoi(arguments.at(1).c_str());
  } else if (what == "flood") {
    const std::size_t bytes = std::stoul(arguments.at(2));
    const bool outFirst = arguments.at(1) == "out";
    Flood(outFirst ? stdout : stderr, outFirst ? 'o' : 'e', bytes);
    Flood(outFirst ? stderr : stdout, outFirst ? 'e' : 'o', bytes);
  } else if (what == "echo" || what == "head") {
    std::size_t left = what == "head" ? std::stoul(arguments.at(1)) : SIZE_MAX;
    char buffer[4096];
    while (left > 0) {
      const std::size_t got = std::fread(buffer, 1, std::min(sizeof buffer, left), stdin);
      if (got == 0) break;
      std::fwrite(buffer, 1, got, stdout);
      left -= got;
    }
    std::fflush(stdout);
  } else if (what == "env") {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const char* value = std::getenv(arguments[i].c_str());
      Put(stdout, arguments[i] + (value ? "=" + std::string(value) : "") + "\n");
    }
  } else if (what == "cwd") {
    wchar_t folder[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    Put(stdout, Utf8(folder) + "\n");
  } else if (what == "sleep") {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      Put(stdout, arguments[i] + "\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
  } else {
    return 100;
  }
  return 0;
}
