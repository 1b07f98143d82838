#pragma once
// The kernel's log of records, read as it grows: /dev/kmsg, which hands out one record
// "prio,seq,usec,flags;text" per read() (followed by " KEY=value" lines of its dictionary), and
// which only root may open where kernel.dmesg_restrict is set.
//
// The log is opened without blocking: a read takes what has been written since the last one
// and never waits. A plain file of such records, one per line, or a named pipe, reads the same
// way, so that tests can stand in for the kernel. Windows has no such log: it never opens there
// (OpenError() is ENOSYS).

#include <string>
#include <vector>

namespace platform {

// Where the kernel log is read: "/dev/kmsg", or the file the environment variable KELVARA_KMSG
// names (a fake log of records, for tests).
std::string KernelLogPath();

class KernelLog {
 public:
  enum class From { Boot, Now };

  // Opens path; From::Now seeks to its end, so that only records written from then on are read;
  // From::Boot reads every record the kernel still holds.
  KernelLog(const std::string& path, From from);
  ~KernelLog();
  KernelLog(const KernelLog&) = delete;
  KernelLog& operator=(const KernelLog&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The errno value of the failed open (EPERM or EACCES: no right to read it; ENOENT: none).
  int OpenError() const { return openError_; }

  struct Records {
    std::vector<std::string> lines;  // each record as its line, the dictionary left out
    bool overwritten = false;  // the kernel overwrote records before they could be read
    int error = 0;             // errno of a read that failed otherwise; what came before is kept
  };
  // The records written since the last read, up to the log's current end.
  Records ReadNew();

 private:
  int fd_ = -1;
  int openError_ = 0;
  std::string partial_;  // the start of a line whose end has not been written yet (plain files)
};

// The system's text for an errno value.
std::string ErrorText(int error);

}  // namespace platform
