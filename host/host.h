// The host seam: every call that touches the machine (files, directories,
// clock, environment, processes, the event pump) goes through `Host`.
//
// All paths are path texts in the drive-letter form (`C:\FileLoc`, `Z:\tmp\x`,
// `\a\b`, `a\b`); only the implementation maps them to native paths, at the
// last moment (see paths.h). Modules never see a native path.
//
// Failures are results, never exceptions: a call that fails returns false,
// "" or std::nullopt and changes nothing, so callers can apply the
// error-tolerant rule (skip the failed step with its effects, go on).
//
// Tests replace the process's host with `SetHost` (see host_wrapper.h for a
// forwarding base that a double can override call by call).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik {

// One reading of the local clock.
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  // Seconds since midnight, single precision, as the family's clock gives it.
  float clock = 0.0f;
};

enum class OpenMode {
  Append,  // creates a missing file; writes go to the end
  Write,   // creates or empties
  Read,    // fails when missing
};

// Who may read a file the call creates. Logs record private conversations.
enum class FileAccess {
  // 0644 less the umask: readable by all, writable by the owner only, so a
  // shared registry can be trusted (a group-writable umask must not change it).
  Shared,
  Private,  // 0600
};

struct FileStatus {
  bool regular = false;
  std::int64_t size = 0;
  std::uint32_t owner = 0;     // user id
  std::uint32_t mode = 0;      // permission bits
  std::int64_t modified = 0;   // seconds since the epoch
  std::int64_t ageMs = 0;      // time since the last change, in milliseconds
};

class Host {
 public:
  virtual ~Host() = default;

  // --- clock, environment, program ---
  virtual LocalTime Now() = 0;
  // A variable's value, "" when unset.
  virtual std::string Environment(const std::string& name) = 0;
  // The program file's directory as a drive text, no trailing "\"
  // (NUVIK_RUN_DIR overrides it).
  virtual std::string RunDirectory() = 0;
  // The program file's name without directory and extension.
  virtual std::string ProgramFileName() = 0;
  virtual int ProcessId() = 0;

  // --- files by name ---
  // Name (no directory) of the first ordinary file, in name order, that
  // matches the path; "*" and "?" allowed in the last component. Directories
  // and hidden dot-files never match. "" when none.
  virtual std::string Exists(const std::string& pattern) = 0;
  // Removes every ordinary file that matches; false when none matched or one
  // could not be removed.
  virtual bool Delete(const std::string& pattern) = 0;
  // Moves a file; false when `from` is missing or `to` is taken (it never
  // replaces a file).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Atomically puts `from` in the place of `to`, replacing it. Both must be
  // in one folder (one file system).
  virtual bool Replace(const std::string& from, const std::string& to) = 0;
  // A second name for a file; false when `to` is taken. Atomic.
  virtual bool Link(const std::string& from, const std::string& to) = 0;
  // Size in bytes; nullopt when the file is missing.
  virtual std::optional<std::int64_t> Length(const std::string& path) = 0;
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;
  // Last change as the host's short date, a blank, long time; "" on failure.
  virtual std::string FileDateTime(const std::string& path) = 0;

  // --- open files, by file number ---
  // The lowest number from 1 that names no open file.
  virtual int FreeFileNumber() = 0;
  // Opens `path` under `number` (which must be free).
  virtual bool Open(int number, const std::string& path, OpenMode mode,
                    FileAccess access = FileAccess::Shared) = 0;
  // Creates a new file for writing; false when the path is taken. Atomic.
  virtual bool CreateNew(int number, const std::string& path,
                         FileAccess access = FileAccess::Shared) = 0;
  // Closing a number that names no open file is harmless (returns false).
  virtual bool Close(int number) = 0;
  // Writes bytes as they are (no line end added).
  virtual bool Write(int number, std::string_view bytes) = 0;
  // Next line up to CR or CR LF, without them; a lone LF stays in the line.
  // False when nothing is left or the number is not open to read.
  virtual bool ReadLine(int number, std::string* line) = 0;
  // True when nothing is left to read, and when the number names no file
  // open to read (so loops that test it end).
  virtual bool AtEnd(int number) = 0;
  // Up to `max` further bytes (after whatever ReadLine consumed); false at
  // the end or on error.
  virtual bool ReadBlock(int number, std::string* block, std::size_t max) = 0;
  // True when the open file is the file now at `path` (not one that was
  // since replaced or removed): a lock taken on a file that a rename has
  // replaced guards nothing.
  virtual bool SameFile(int number, const std::string& path) = 0;
  // An exclusive advisory lock on the open file (released by Close).
  // With wait false, fails at once when another process holds it.
  virtual bool Lock(int number, bool wait) = 0;

  // --- processes and events ---
  // Runs a command text without a shell: split into words (quotes
  // respected), the program's drive text mapped to its native path. Does
  // not wait. The window style reaches the program as NUVIK_WINDOW_STYLE.
  virtual bool StartProgram(const std::string& command, int style) = 0;
  // Handles waiting events; waits up to `maxWaitMs` for one when none is
  // waiting. Programs with an event loop install theirs with SetEventPump.
  virtual void PumpEvents(int maxWaitMs) = 0;
  virtual void Sleep(int ms) = 0;

  // --- random numbers ---
  virtual void Randomize(double seed) = 0;
  // Next value in [0, 1).
  virtual double Random() = 0;
};

// The process's host (the POSIX host unless a test set another).
Host& CurrentHost();
// nullptr restores the POSIX host. The caller keeps ownership.
void SetHost(Host* host);

// The hook by which a program that owns an event loop lets waits pump it.
// Without one, a pump just waits: there are no events to handle.
void SetEventPump(std::function<void(int maxWaitMs)> pump);

}  // namespace nuvik
