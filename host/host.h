// The host seam: every call that touches the machine (files, directories,
// clock, environment, processes, the event pump) goes through `Host`.
//
// All paths are path texts in the drive-letter form (`C:\FileLoc`, `Z:\tmp\x`,
// `\a\b`, `a\b`); only the implementation maps them to native paths, at the
// last moment (see paths.h). Modules never see a native path.
//
// Failures are results, never exceptions: a call that fails returns a failed
// `Result` (which carries the error number), "" or std::nullopt and changes
// nothing, so callers can apply the error-tolerant rule (skip the failed step
// with its effects, go on) and still say why a step failed.
//
// Files the host creates, truncates or appends to are never reached through a
// symbolic link at the last path part, and every open refuses what is not a
// regular file (a FIFO, a device, a folder) without blocking on it.
//
// Tests replace the process's host with `SetHost` (see host_wrapper.h for a
// forwarding base that a double can override call by call).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace nuvik {

// The size of one read or write of the kernel: big enough that a databank
// of a few thousand lines takes a few calls, small enough to sit on a stack.
inline constexpr std::size_t kFileBlockSize = 64 * 1024;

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

// Who may read a file the call creates: its owner alone (0600, whatever the
// umask). Databanks hold passwords, queues and logs private conversations;
// a rewrite gives the new file the old one's bits itself.
enum class FileAccess {
  Private,
};

struct FileStatus {
  bool regular = false;
  bool directory = false;
  bool symlink = false;  // only from LinkStatus: the link itself
  std::int64_t size = 0;
  std::uint32_t owner = 0;     // user id
  std::uint32_t group = 0;     // group id
  std::uint32_t mode = 0;      // permission bits (07777)
  std::uint64_t device = 0;    // which file it is: device and inode
  std::uint64_t inode = 0;
  std::uint64_t links = 0;     // number of names
  std::int64_t modified = 0;   // seconds since the epoch
  std::int64_t ageMs = 0;      // time since the last change, in milliseconds
};

// One folder above a file, for trust checks: its drive text and status.
struct FolderStatus {
  std::string path;
  FileStatus status;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- clock, environment, program ---
  virtual LocalTime Now() = 0;
  // A variable's value, "" when unset.
  virtual std::string Environment(const std::string& name) = 0;
  // The run directory (logs, settings) as a drive text, no trailing "\":
  // NUVIK_RUN_DIR when set; else the program's own folder when it runs from
  // its build tree (a marker file the build writes beside the programs);
  // else the user's state folder $XDG_STATE_HOME/nuvik
  // (~/.local/state/nuvik). Never "".
  virtual std::string RunDirectory() = 0;
  // Makes the run directory when it is the state folder (0700); fails, with
  // the reason, when no run directory can be had.
  virtual Result PrepareRunDirectory() = 0;
  // The program's real file as a drive text ("Z:\usr\bin\nuvik").
  virtual std::string ProgramPath() = 0;
  // The program file's name without directory and extension.
  virtual std::string ProgramFileName() = 0;
  virtual int ProcessId() = 0;
  // The user and group the process runs as (effective ids).
  virtual std::uint32_t UserId() = 0;
  virtual std::uint32_t GroupId() = 0;
  // The user's home folder, native ("/home/ann"); HOME first.
  virtual std::string HomeFolder() = 0;
  // The name of a user / group id, for messages; the number when it has none.
  virtual std::string UserName(std::uint32_t id) = 0;
  virtual std::string GroupName(std::uint32_t id) = 0;

  // --- files by name ---
  // Name (no directory) of the first ordinary file, in name order, that
  // matches the path; "*" and "?" allowed in the last component. Directories
  // and hidden dot-files never match. "" when none. (This is the family's
  // exists test: callers test the name for "".)
  virtual std::string FirstMatch(const std::string& pattern) = 0;
  // Removes every ordinary file that matches; fails (ENOENT) when none
  // matched, or with the first error when one could not be removed.
  virtual Result Delete(const std::string& pattern) = 0;
  // Removes the one name at the path, hidden names included; a link is
  // removed itself, not what it points to. Never a folder. Fails (ENOENT)
  // when nothing is there.
  virtual Result Remove(const std::string& path) = 0;
  // Moves a file; fails when `from` is missing or `to` is taken (it never
  // replaces a file). Where the file system lacks a no-replace rename, it
  // links the new name and then unlinks the old: a process killed between
  // the two leaves both names.
  virtual Result Rename(const std::string& from, const std::string& to) = 0;
  // Atomically puts `from` in the place of `to`, replacing it. Both must be
  // in one folder (one file system).
  virtual Result Replace(const std::string& from, const std::string& to) = 0;
  // A second name for a file; fails when `to` is taken. Atomic.
  virtual Result Link(const std::string& from, const std::string& to) = 0;
  // Creates one folder, 0700 whatever the umask; done when it exists as a
  // folder already (callers that must trust it check LinkStatus).
  virtual Result MakeFolder(const std::string& path) = 0;
  // Size in bytes; nullopt when the file is missing.
  virtual std::optional<std::int64_t> Length(const std::string& path) = 0;
  // The file at the path, following links; nullopt when missing.
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;
  // The same, but a link at the last part is described itself (symlink).
  virtual std::optional<FileStatus> LinkStatus(const std::string& path) = 0;
  // The folders that hold the file, from its own folder up to the root,
  // each as it is (a link among them is a link). A link is followed by the
  // folders it leads to (its target and the target's folders, links among
  // them followed likewise) before the folders above the link itself, so
  // that every folder on which the file's place depends is listed, and the
  // first one that is not a link is the folder that really holds the file.
  virtual std::vector<FolderStatus> FoldersAbove(const std::string& path) = 0;
  // Last change as the host's short date, a blank, long time; "" on failure.
  virtual std::string FileDateTime(const std::string& path) = 0;

  // --- open files, by file number ---
  // The lowest number from 1 that names no open file.
  virtual int FreeFileNumber() = 0;
  // Opens `path` under `number` (which must be free). Append and Write never
  // follow a link at the last part (ELOOP); no mode opens anything but a
  // regular file.
  virtual Result Open(int number, const std::string& path, OpenMode mode,
                      FileAccess access = FileAccess::Private) = 0;
  // Creates a new file for writing; fails (EEXIST) when the path is taken,
  // a link included. Atomic.
  virtual Result CreateNew(int number, const std::string& path,
                           FileAccess access = FileAccess::Private) = 0;
  // Writes what is still buffered and closes: a full disk often shows only
  // here. Closing a number that names no open file is harmless (EBADF).
  virtual Result Close(int number) = 0;
  // Writes bytes as they are (no line end added); buffered, so a failure may
  // show only at a later Write or at Close.
  virtual Result Write(int number, std::string_view bytes) = 0;
  // Writes the pieces one after the other as Write would their joined
  // bytes, without joining them in memory: what Write buffered and the
  // pieces go to the kernel now, in one write (a record of megabytes is
  // written from where its pieces lie).
  virtual Result WritePieces(int number, std::span<const std::string_view> pieces) = 0;
  // Hands what Write buffered to the kernel, so that a failure shows now
  // (and, say, before a lock held on the file is let go).
  virtual Result Flush(int number) = 0;
  // Makes what was written to the open file durable: writes what is
  // buffered and waits until its data is on the disk. A rewrite syncs the
  // new file before the rename that puts it in place, so a power cut leaves
  // the old file or the whole new one.
  virtual Result Sync(int number) = 0;
  // Makes the names in the folder that holds `path` durable (after a rename
  // or a create in it). A file system that cannot sync a folder counts as
  // done.
  virtual Result SyncFolderOf(const std::string& path) = 0;
  // Up to `max` bytes from `offset` of a file open to read, or to append
  // (when the file may be read), leaving the position of ReadLine and
  // ReadBlock where it is; false at the end or on error.
  virtual bool ReadAt(int number, std::int64_t offset, std::string* block, std::size_t max) = 0;
  // Next line up to CR or CR LF, without them; a lone LF stays in the line.
  // False when nothing is left or the number is not open to read.
  virtual bool ReadLine(int number, std::string* line) = 0;
  // True when nothing is left to read, and when the number names no file
  // open to read (so loops that test it end).
  virtual bool AtEnd(int number) = 0;
  // Up to `max` further bytes (after whatever ReadLine consumed); false at
  // the end or on error.
  virtual bool ReadBlock(int number, std::string* block, std::size_t max) = 0;
  // Everything further (after whatever ReadLine or ReadBlock consumed), up
  // to a read that finds the end, appended to `bytes`. Fails when a read
  // fails before the end; the bytes read before it stay in `bytes`. Built
  // here from ReadBlock and AtEnd; a host that can read more cheaply
  // overrides it.
  virtual Result ReadRest(int number, std::string* bytes);
  // True when the open file is the file now at `path` (not one that was
  // since replaced or removed): a lock taken on a file that a rename has
  // replaced guards nothing. When it is, `status` (if given) receives the
  // file's status as the check found it (its size included).
  virtual bool SameFile(int number, const std::string& path, FileStatus* status = nullptr) = 0;
  // An exclusive advisory lock on the open file (released by Close).
  // With wait false, fails at once (EWOULDBLOCK) when another process holds it.
  virtual Result Lock(int number, bool wait) = 0;
  // The same lock, waited for as Lock does (woken when it is let go) but
  // no longer than `maxWaitMs`; then fails with EWOULDBLOCK.
  virtual Result LockWithin(int number, int maxWaitMs) = 0;
  // The open file itself (not whatever is now at its path).
  virtual std::optional<FileStatus> OpenStatus(int number) = 0;
  // Cuts the open file (written to) back to `length` bytes, after writing
  // what is buffered.
  virtual Result Truncate(int number, std::int64_t length) = 0;
  // Sets the open file's permission bits / owner and group.
  virtual Result SetPermissions(int number, std::uint32_t mode) = 0;
  virtual Result SetOwner(int number, std::uint32_t owner, std::uint32_t group) = 0;

  // --- lock files, held across calls and outside the file numbers ---
  // Opens the lock file at `path` (with `create`, made 0600 when missing;
  // never through a link, never anything but a regular file) and takes its
  // exclusive lock without waiting: fails with EWOULDBLOCK when another
  // process holds it (a second open in this process counts as another), and
  // with ENOENT when it is missing and not to be created. A file removed or
  // replaced before the lock was taken is opened again. On success `*handle`
  // names the held lock until ReleaseLockFile; the kernel lets it go when the
  // process ends, however it ends, and no started program inherits it.
  virtual Result TakeLockFile(const std::string& path, bool create, int* handle) = 0;
  // Lets the lock go; with `remove`, removes its file first, still holding it.
  virtual void ReleaseLockFile(int handle, bool remove) = 0;

  // --- processes and events ---
  // Runs a command text without a shell: split into words (quotes
  // respected), the program's drive text mapped to its native path. Does
  // not wait. The window style reaches the program as NUVIK_WINDOW_STYLE.
  // Fails when the program cannot be executed.
  virtual Result StartProgram(const std::string& command, int style) = 0;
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

// Owns one file number of the current host and closes it on every path.
// The number is taken at construction (log lines show it before the open).
class OpenedFile {
 public:
  OpenedFile() : number_(CurrentHost().FreeFileNumber()) {}
  // Callers that wrote close it themselves, to see a late write failure.
  ~OpenedFile() { IgnoreBestEffort(Close(), "closed on a path that already failed or only read"); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  int Number() const { return number_; }
  bool IsOpen() const { return open_; }
  Result Open(const std::string& path, OpenMode mode, FileAccess access = FileAccess::Private) {
    Result result = CurrentHost().Open(number_, path, mode, access);
    open_ = static_cast<bool>(result);
    return result;
  }
  Result CreateNew(const std::string& path, FileAccess access = FileAccess::Private) {
    Result result = CurrentHost().CreateNew(number_, path, access);
    open_ = static_cast<bool>(result);
    return result;
  }
  // Closes once (later calls are done at once); the result of the first.
  Result Close() {
    if (!open_) return Result();
    open_ = false;
    return CurrentHost().Close(number_);
  }

 private:
  int number_;
  bool open_ = false;
};
// nullptr restores the POSIX host. The caller keeps ownership.
void SetHost(Host* host);

// The hook by which a program that owns an event loop lets waits pump it.
// Without one, a pump just waits: there are no events to handle.
void SetEventPump(std::function<void(int maxWaitMs)> pump);

}  // namespace nuvik
