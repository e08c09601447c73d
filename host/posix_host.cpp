// The POSIX host: maps path texts to native paths at the last moment and
// turns errno into results in this one place.
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "host/host_wrapper.h"
#include "host/paths.h"
#include "host/text.h"
#include "host/trust.h"

extern char** environ;

namespace nuvik {

namespace {

constexpr std::size_t kBufferSize = kFileBlockSize;

// How often a bounded lock wait looks at its deadline after the first alarm.
constexpr long kLockRecheckMs = 50;

// The file the build writes beside its programs, and the install does not
// copy: a program beside it runs from its build tree.
constexpr const char* kBuildTreeMarker = ".nuvik-build-tree";

Result LastError() { return Result::Failure(errno); }

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.symlink = S_ISLNK(st.st_mode);
  status.size = st.st_size;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.mode = st.st_mode & 07777;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.links = st.st_nlink;
  status.modified = st.st_mtim.tv_sec;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  status.ageMs = (now.tv_sec - st.st_mtim.tv_sec) * 1000 + (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  return status;
}

// Creates one folder 0700 whatever the umask; done when it is a folder.
Result MakeOneFolder(const std::string& native) {
  if (::mkdir(native.c_str(), 0700) == 0) {
    // The umask may have taken bits; the folder is private in any case.
    return ::chmod(native.c_str(), 0700) == 0 ? Result() : LastError();
  }
  if (errno != EEXIST) return LastError();
  struct stat st;
  if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result();
  return Result::Failure(ENOTDIR);
}

// Creates the folder and every missing folder above it, each 0700.
Result MakeFolders(const std::string& native) {
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) == 0) return MakeOneFolder(native);
  std::size_t slash = native.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    Result parent = MakeFolders(native.substr(0, slash));
    if (!parent) return parent;
  }
  return MakeOneFolder(native);
}

// The drive's own folder is made on the first write to it; deeper folders
// are not (a write into a missing folder fails and says so). A drive folder
// that fails the trust rule is neither made nor used.
Result EnsureDriveFolder(const std::string& pathText) {
  std::string folder = DriveFolderOf(pathText);
  if (folder.empty()) return Result();
  if (Result trusted = TrustDriveOf(pathText); !trusted) return trusted;
  if (Result made = MakeFolders(folder); !made) return made;
  // Once more now that it is there: another user might have made it first.
  return TrustDriveOf(pathText);
}

// For a move: the source's drive is only used, the target's is made.
Result EnsureDriveFolders(const std::string& from, const std::string& to) {
  if (Result source = TrustDriveOf(from); !source) return source;
  return EnsureDriveFolder(to);
}

// The folder and the name part of a native path.
std::pair<std::string, std::string> SplitNative(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {".", native};
  return {slash == 0 ? "/" : native.substr(0, slash), native.substr(slash + 1)};
}

std::string JoinNative(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsRegular(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Ordinary, not hidden files of the folder whose names match, in name order.
std::vector<std::string> Matches(const std::string& pathText) {
  const std::string native = NativePath(pathText);
  auto [folder, pattern] = SplitNative(native);
  std::vector<std::string> names;
  if (pattern.empty() || pattern[0] == '.') return names;
  if (!HoldsWildcard(pattern)) {
    if (IsRegular(native)) names.push_back(std::move(pattern));
    return names;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    if (IsRegular(JoinNative(folder, name))) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The signal that ends a bounded wait for a lock: a timer of the waiting
// thread raises it, and its handler does nothing, so that the blocked flock
// returns EINTR and the deadline can be checked. Installed once, without
// SA_RESTART.
int LockWaitSignal() {
  static const int signal = [] {
    const int number = SIGRTMIN + 3;
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    return number;
  }();
  return signal;
}

long MonotonicMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes all of the parts, in order, taking up where a short write stopped.
bool WriteAllParts(int fd, std::vector<iovec>& parts) {
  iovec* next = parts.data();
  iovec* const end = next + parts.size();
  while (next != end) {
    const ssize_t n = ::writev(fd, next, static_cast<int>(end - next));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto written = static_cast<std::size_t>(n);
    for (; next != end && written >= next->iov_len; ++next) written -= next->iov_len;
    if (written > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + written;
      next->iov_len -= written;
    }
  }
  return true;
}

// The program a command names, as a path text: a full path as it is (a
// drive text after the drive mapping); a bare name only from /usr/bin or
// /bin, never through the caller's PATH; never a relative path, which
// would depend on the caller's working folder.
Result ProgramOf(const std::string& word, std::string* program) {
  if (StartsWithDriveLetter(word) || word.starts_with('\\') || word.starts_with('/')) {
    *program = DriveText(word);
    return Result();
  }
  if (word.find_first_of("\\/") != std::string::npos)
    return Result::Refusal("Program " + word + " is a relative path; register its full path");
  for (const char* folder : {"Z:\\usr\\bin\\", "Z:\\bin\\"}) {
    struct stat st;
    if (::stat(NativePath(folder + word).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      *program = folder + word;
      return Result();
    }
  }
  return Result::Refusal("Program " + word + " is in neither /usr/bin nor /bin; register its full path");
}

// The native file that a program's native path leads to through links,
// each link passing the trust rule on the way.
Result FollowProgramLinks(const TrustSubject& subject, const std::string& native, std::string* real) {
  constexpr int kMaxLinks = 8;  // as many as a sane setup chains
  *real = native;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (::lstat(real->c_str(), &st) != 0) return LastError();
    if (!S_ISLNK(st.st_mode)) return Result();
    if (hop == kMaxLinks) return Result::Refusal("Program " + native + " leads through too many links");
    if (Result link = TrustLink(subject, DriveText(*real)); !link) return link;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(real->c_str(), target, sizeof target - 1);
    if (n <= 0) return LastError().During("Program " + *real);
    std::string led(target, static_cast<std::size_t>(n));
    if (!led.starts_with('/')) led = SplitNative(*real).first + "/" + led;
    *real = NativePath(DriveText(led));  // "." and ".." resolved
  }
}

// Opens a native path; a file it creates is made exclusively, so that
// `created` tells whether this open made it. A file that is there already,
// as most are, takes one call.
int OpenNative(const std::string& native, int flags, bool* created) {
  const bool exclusive = (flags & O_EXCL) != 0;
  for (;;) {
    int fd;
    if (!exclusive) {
      fd = ::open(native.c_str(), flags & ~O_CREAT);
      if (fd >= 0) return fd;
      if (errno == EINTR) continue;
      if (errno != ENOENT || !(flags & O_CREAT)) return fd;
    }
    // Missing: made here (made by another meanwhile: opened as it is).
    fd = ::open(native.c_str(), flags | O_EXCL, 0600);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno == EINTR || (errno == EEXIST && !exclusive)) continue;
    return fd;
  }
}

// Runs the open program file itself (fexecve) in a new process; 0 or the
// error number of the failed start, which the child hands back through a
// pipe that its start closes.
int SpawnFromDescriptor(int fd, char* const argv[], char* const envp[], pid_t* pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  *pid = ::fork();
  if (*pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (*pid == 0) {
    ::fexecve(fd, argv, envp);
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n != sizeof error) return 0;
  int status;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  return error;
}

struct OpenFile {
  int fd = -1;
  OpenMode mode = OpenMode::Read;
  dev_t device = 0;  // which file it is, as found at the open
  ino_t inode = 0;
  off_t openedSize = 0;  // its size then
  // Reading: bytes [position, readSize) of readBuffer are not yet taken.
  std::unique_ptr<char[]> readBuffer;  // not zero-filled: it is only read where written
  std::size_t readSize = 0;
  std::size_t position = 0;
  // Writing: bytes not yet handed to the kernel.
  std::string writeBuffer;
  int writeError = 0;  // errno of a write that could not be made

  // Makes at least one unread byte available; false at the end or on error.
  bool Fill() {
    if (position < readSize) return true;
    if (!readBuffer) readBuffer.reset(new char[kBufferSize]);
    position = readSize = 0;
    for (;;) {
      ssize_t n = ::read(fd, readBuffer.get(), kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) readSize = static_cast<std::size_t>(n);
      return n > 0;
    }
  }

  // Hands what is buffered and then the pieces to the kernel in one writev;
  // more pieces than one writev takes are joined into the buffer instead.
  Result FlushWith(std::span<const std::string_view> pieces) {
    std::vector<iovec> parts;
    parts.reserve(pieces.size() + 1);
    const auto add = [&](std::string_view bytes) {
      if (!bytes.empty()) parts.push_back({const_cast<char*>(bytes.data()), bytes.size()});
    };
    add(writeBuffer);
    for (std::string_view piece : pieces) add(piece);
    if (parts.size() > IOV_MAX) {
      for (std::string_view piece : pieces) writeBuffer.append(piece);
      return Flush();  // the buffer alone: one part
    }
    if (writeError == 0 && !WriteAllParts(fd, parts)) writeError = errno;
    writeBuffer.clear();
    return writeError == 0 ? Result() : Result::Failure(writeError);
  }

  Result Flush() { return FlushWith({}); }
};

class PosixHostImpl : public Host {
 public:
  LocalTime Now() override {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    ::localtime_r(&now.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + now.tv_nsec / 1e9;
    t.clock = static_cast<float>(seconds);
    return t;
  }

  std::string Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  }

  std::string RunDirectory() override { return DriveText(NativeRunDirectory()); }

  Result PrepareRunDirectory() override {
    std::string native = NativeRunDirectory();
    struct stat st;
    if (::stat(native.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) ? Result() : Result::Failure(ENOTDIR);
    return MakeFolders(native);
  }

  std::string ProgramPath() override { return DriveText(ProgramFile()); }

  std::string ProgramFileName() override {
    std::string name = SplitNative(ProgramFile()).second;
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  }

  int ProcessId() override { return static_cast<int>(::getpid()); }
  std::uint32_t UserId() override { return ::geteuid(); }
  std::uint32_t GroupId() override { return ::getegid(); }

  std::string HomeFolder() override {
    if (std::string home = CurrentHost().Environment("HOME"); !home.empty()) return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
  }

  std::string UserName(std::uint32_t id) override {
    passwd entry, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return std::to_string(id);
  }

  std::string GroupName(std::uint32_t id) override {
    group entry, *found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
    return std::to_string(id);
  }

  std::string FirstMatch(const std::string& pattern) override {
    std::vector<std::string> names = Matches(pattern);
    return names.empty() ? "" : names.front();
  }

  Result Delete(const std::string& pattern) override {
    if (Result drive = TrustDriveOf(pattern); !drive) return drive;
    std::vector<std::string> names = Matches(pattern);
    if (names.empty()) return Result::Failure(ENOENT);
    std::string folder = SplitNative(NativePath(pattern)).first;
    Result all;
    for (const std::string& name : names)
      if (::unlink(JoinNative(folder, name).c_str()) != 0 && all) all = LastError();
    return all;
  }

  Result Remove(const std::string& path) override {
    if (Result drive = TrustDriveOf(path); !drive) return drive;
    return ::unlink(NativePath(path).c_str()) == 0 ? Result() : LastError();
  }

  Result Rename(const std::string& from, const std::string& to) override {
    if (Result drive = EnsureDriveFolders(from, to); !drive) return drive;
    std::string source = NativePath(from), target = NativePath(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  1u /* RENAME_NOREPLACE */) == 0)
      return Result();
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    // File systems without the flag: a new name, then drop the old one.
    if (::link(source.c_str(), target.c_str()) != 0) return LastError();
    return ::unlink(source.c_str()) == 0 ? Result() : LastError();
  }

  Result Replace(const std::string& from, const std::string& to) override {
    if (Result drive = EnsureDriveFolders(from, to); !drive) return drive;
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? Result() : LastError();
  }

  Result Link(const std::string& from, const std::string& to) override {
    if (Result drive = EnsureDriveFolders(from, to); !drive) return drive;
    return ::link(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? Result() : LastError();
  }

  Result MakeFolder(const std::string& path) override {
    if (Result drive = EnsureDriveFolder(path); !drive) return drive;
    return MakeOneFolder(NativePath(path));
  }

  std::optional<std::int64_t> Length(const std::string& path) override {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

  std::optional<FileStatus> Status(const std::string& path) override {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
    return StatusOf(st);
  }

  std::optional<FileStatus> LinkStatus(const std::string& path) override {
    struct stat st;
    if (::lstat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
    return StatusOf(st);
  }

  std::vector<FolderStatus> FoldersAbove(const std::string& path) override {
    std::vector<FolderStatus> folders;
    std::string native = NativePath(path);
    if (!native.starts_with('/')) {
      char cwd[PATH_MAX];
      if (!::getcwd(cwd, sizeof cwd)) return folders;
      native = JoinNative(cwd, native);
    }
    ListFolders(SplitNative(native).first, 0, folders);
    return folders;
  }

  std::string FileDateTime(const std::string& path) override {
    std::optional<FileStatus> status = Status(path);
    if (!status) return "";
    time_t when = static_cast<time_t>(status->modified);
    tm local;
    ::localtime_r(&when, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
    return buffer;
  }

  int FreeFileNumber() override {
    std::lock_guard<std::mutex> guard(mutex_);
    int number = 1;
    while (files_.count(number)) ++number;
    return number;
  }

  Result Open(int number, const std::string& path, OpenMode mode, FileAccess access) override {
    // No open waits on a FIFO or follows a planted link into another file.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      // Also to read where the file allows it, so that ReadAt can look at
      // what the file ends with; a file that may only be written is still
      // appended to.
      case OpenMode::Append: flags |= O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW; break;
      case OpenMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
      case OpenMode::Read: flags |= O_RDONLY; break;
    }
    Result opened = OpenWith(number, path, mode, flags, access);
    if (mode == OpenMode::Append && opened.ErrorNumber() == EACCES)
      opened = OpenWith(number, path, mode, (flags & ~O_RDWR) | O_WRONLY, access);
    return opened;
  }

  Result CreateNew(int number, const std::string& path, FileAccess access) override {
    return OpenWith(number, path, OpenMode::Write,
                    O_CLOEXEC | O_NONBLOCK | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, access);
  }

  Result Close(int number) override {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = files_.find(number);
    if (it == files_.end()) return Result::Failure(EBADF);
    Result result = it->second.mode == OpenMode::Read ? Result() : it->second.Flush();
    if (::close(it->second.fd) != 0 && result) result = LastError();
    files_.erase(it);
    return result;
  }

  Result Write(int number, std::string_view bytes) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Read) return Result::Failure(EBADF);
    if (file->writeError != 0) return Result::Failure(file->writeError);
    file->writeBuffer.append(bytes);
    return file->writeBuffer.size() < kBufferSize ? Result() : file->Flush();
  }

  Result WritePieces(int number, std::span<const std::string_view> pieces) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Read) return Result::Failure(EBADF);
    if (file->writeError != 0) return Result::Failure(file->writeError);
    return file->FlushWith(pieces);
  }

  Result Flush(int number) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Read) return Result::Failure(EBADF);
    return file->Flush();
  }

  Result Sync(int number) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Read) return Result::Failure(EBADF);
    if (Result flushed = file->Flush(); !flushed) return flushed;
    for (;;) {
      if (::fdatasync(file->fd) == 0) return Result();
      if (errno != EINTR) return LastError();
    }
  }

  Result SyncFolderOf(const std::string& path) override {
    const std::string folder = SplitNative(NativePath(path)).first;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    Result synced;
    if (::fsync(fd) != 0 && errno != EINVAL) synced = LastError();
    ::close(fd);
    return synced;
  }

  bool ReadAt(int number, std::int64_t offset, std::string* block, std::size_t max) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Write || max == 0 || offset < 0) return false;
    block->resize(max);
    for (;;) {
      ssize_t n = ::pread(file->fd, block->data(), max, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      block->resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      return n > 0;
    }
  }

  bool ReadLine(int number, std::string* line) override {
    OpenFile* file = Find(number);
    if (!file || file->mode != OpenMode::Read || !file->Fill()) return false;
    line->clear();
    for (;;) {
      const char* begin = file->readBuffer.get() + file->position;
      std::size_t available = file->readSize - file->position;
      const char* cr = static_cast<const char*>(std::memchr(begin, '\r', available));
      if (!cr) {
        line->append(begin, available);
        file->position = file->readSize;
        if (!file->Fill()) return true;  // the last line, without a line end
        continue;
      }
      line->append(begin, static_cast<std::size_t>(cr - begin));
      file->position += static_cast<std::size_t>(cr - begin) + 1;
      // A CR LF pair ends the line as one; the LF may start the next block.
      if (file->Fill() && file->readBuffer[file->position] == '\n') ++file->position;
      return true;
    }
  }

  bool AtEnd(int number) override {
    OpenFile* file = Find(number);
    return !file || file->mode != OpenMode::Read || !file->Fill();
  }

  bool ReadBlock(int number, std::string* block, std::size_t max) override {
    OpenFile* file = Find(number);
    if (!file || file->mode != OpenMode::Read || max == 0 || !file->Fill()) return false;
    std::size_t take = std::min(max, file->readSize - file->position);
    block->assign(file->readBuffer.get() + file->position, take);
    file->position += take;
    return true;
  }

  // Straight into `bytes`, with room for the size the open found and one
  // byte more, so that a file that kept its size takes one read for its
  // bytes and one that finds the end.
  Result ReadRest(int number, std::string* bytes) override {
    OpenFile* file = Find(number);
    if (!file || file->mode != OpenMode::Read) return Result::Failure(EBADF);
    if (file->position < file->readSize) {
      bytes->append(file->readBuffer.get() + file->position, file->readSize - file->position);
      file->position = file->readSize;
    }
    std::size_t used = bytes->size();
    bytes->resize(used + static_cast<std::size_t>(std::max<off_t>(file->openedSize, 0)) + 1);
    for (;;) {
      if (used == bytes->size()) bytes->resize(2 * used);
      const ssize_t n = ::read(file->fd, bytes->data() + used, bytes->size() - used);
      if (n > 0) {
        used += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        const Result result = n == 0 ? Result() : LastError();
        bytes->resize(used);
        return result;
      }
    }
  }

  bool SameFile(int number, const std::string& path, FileStatus* status) override {
    OpenFile* file = Find(number);
    struct stat named;
    if (!file || ::stat(NativePath(path).c_str(), &named) != 0) return false;
    if (file->device != named.st_dev || file->inode != named.st_ino) return false;
    if (status != nullptr) *status = StatusOf(named);
    return true;
  }

  Result Lock(int number, bool wait) override {
    OpenFile* file = Find(number);
    if (!file) return Result::Failure(EBADF);
    for (;;) {
      if (::flock(file->fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return Result();
      if (errno != EINTR) return LastError();
    }
  }

  Result LockWithin(int number, int maxWaitMs) override {
    OpenFile* file = Find(number);
    if (!file) return Result::Failure(EBADF);
    if (::flock(file->fd, LOCK_EX | LOCK_NB) == 0) return Result();
    if (errno != EWOULDBLOCK && errno != EINTR) return LastError();
    const long deadline = MonotonicMs() + maxWaitMs;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = LockWaitSignal();
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    timer_t timer;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return LastError();
    // First at the deadline, then again and again: a signal that came just
    // before the flock began would otherwise leave it waiting for good.
    itimerspec when{};
    when.it_value.tv_sec = maxWaitMs / 1000;
    when.it_value.tv_nsec = (maxWaitMs % 1000) * 1000000L + 1;
    when.it_interval.tv_nsec = kLockRecheckMs * 1000000L;
    Result locked;
    if (::timer_settime(timer, 0, &when, nullptr) != 0) {
      locked = LastError();
    } else {
      for (;;) {
        if (::flock(file->fd, LOCK_EX) == 0) break;
        if (errno != EINTR) {
          locked = LastError();
          break;
        }
        if (MonotonicMs() >= deadline) {
          locked = Result::Failure(EWOULDBLOCK);
          break;
        }
      }
    }
    ::timer_delete(timer);
    return locked;
  }

  std::optional<FileStatus> OpenStatus(int number) override {
    OpenFile* file = Find(number);
    struct stat st;
    if (!file || ::fstat(file->fd, &st) != 0) return std::nullopt;
    return StatusOf(st);
  }

  Result Truncate(int number, std::int64_t length) override {
    OpenFile* file = Find(number);
    if (!file || file->mode == OpenMode::Read) return Result::Failure(EBADF);
    file->writeBuffer.clear();  // what is cut need not be written first
    return ::ftruncate(file->fd, static_cast<off_t>(length)) == 0 ? Result() : LastError();
  }

  Result SetPermissions(int number, std::uint32_t mode) override {
    OpenFile* file = Find(number);
    if (!file) return Result::Failure(EBADF);
    return ::fchmod(file->fd, static_cast<mode_t>(mode & 07777)) == 0 ? Result() : LastError();
  }

  Result SetOwner(int number, std::uint32_t owner, std::uint32_t group) override {
    OpenFile* file = Find(number);
    if (!file) return Result::Failure(EBADF);
    return ::fchown(file->fd, owner, group) == 0 ? Result() : LastError();
  }

  Result StartProgram(const std::string& command, int style) override {
    std::vector<std::string> words = SplitCommandLine(command);
    if (words.empty()) return Result::Refusal("empty command");
    std::string program;
    if (Result found = ProgramOf(words[0], &program); !found) return found;
    words[0] = NativePath(program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, "NUVIK_WINDOW_STYLE=", 19) != 0) environment.emplace_back(*e);
    environment.push_back("NUVIK_WINDOW_STYLE=" + std::to_string(style));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // A name that leads on through links (/usr/bin/sh -> dash) is as
    // trusted as each link; the file reached is checked on the descriptor
    // that is then run, so nobody can swap it between check and start.
    const TrustSubject subject{"Program", "register a program in a folder of your own"};
    std::string real;
    if (Result followed = FollowProgramLinks(subject, words[0], &real); !followed) return followed;
    int fd;
    do {
      fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
      Result failed = LastError();
      ::close(fd);
      return failed;
    }
    if (Result trusted = TrustOpened(subject, DriveText(real), StatusOf(opened)); !trusted) {
      ::close(fd);
      return trusted;
    }
    char magic[2] = {0, 0};
    const bool script = ::pread(fd, magic, 2, 0) == 2 && magic[0] == '#' && magic[1] == '!';
    pid_t pid;
    int error;
    if (script) {
      // The kernel reads a script by its name, so it is started by its
      // name, after a last look that the name still leads to the file checked.
      ::close(fd);
      struct stat now;
      if (::lstat(real.c_str(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino)
        return Result::Refusal("Program " + real + " was replaced while it was being checked");
      error = ::posix_spawn(&pid, real.c_str(), nullptr, nullptr, argv.data(), envp.data());
    } else {
      error = SpawnFromDescriptor(fd, argv.data(), envp.data(), &pid);
      ::close(fd);
    }
    if (error != 0) return Result::Failure(error);
    // The started program lives on its own; reap it when it ends.
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return Result();
  }

  void PumpEvents(int maxWaitMs) override {
    std::function<void(int)> pump;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      pump = pump_;
    }
    if (pump) {
      pump(maxWaitMs);
    } else if (maxWaitMs > 0) {
      Sleep(maxWaitMs);
    }
  }

  void Sleep(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  void Randomize(double seed) override {
    std::uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    random_.seed(bits);
  }

  double Random() override { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

  void SetPump(std::function<void(int)> pump) {
    std::lock_guard<std::mutex> guard(mutex_);
    pump_ = std::move(pump);
  }

 private:
  // The folder and every folder above it into `folders`; a link is followed
  // by where it leads (a link of a link, too, up to a depth that no sane
  // setup reaches) before the folders above the link.
  static void ListFolders(const std::string& start, int depth, std::vector<FolderStatus>& folders) {
    constexpr int kMaxLinkDepth = 8;
    for (std::string folder = start;; folder = SplitNative(folder).first) {
      struct stat st;
      FolderStatus entry{DriveText(folder), {}};
      const bool known = ::lstat(folder.c_str(), &st) == 0;
      if (known) entry.status = StatusOf(st);
      folders.push_back(std::move(entry));
      if (known && S_ISLNK(st.st_mode)) {
        if (depth >= kMaxLinkDepth) {
          folders.back().status.symlink = false;  // described as neither link nor folder
          return;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(folder.c_str(), target, sizeof target - 1);
        if (n <= 0) return;
        std::string led(target, static_cast<std::size_t>(n));
        if (!led.starts_with('/')) led = JoinNative(SplitNative(folder).first, led);
        while (led.size() > 1 && led.back() == '/') led.pop_back();
        ListFolders(led, depth + 1, folders);
      }
      if (folder == "/") break;
    }
  }

  // Read through the current host, so that a test double's environment and
  // program file decide.
  static std::string NativeRunDirectory() {
    Host& host = CurrentHost();
    std::string native = host.Environment("NUVIK_RUN_DIR");
    if (!native.empty()) {
      if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) native = JoinNative(cwd, native);
      }
      while (native.size() > 1 && native.back() == '/') native.pop_back();
      return native;
    }
    std::string programFolder = SplitNative(NativePath(host.ProgramPath())).first;
    struct stat st;
    if (::stat(JoinNative(programFolder, kBuildTreeMarker).c_str(), &st) == 0) return programFolder;
    std::string state = host.Environment("XDG_STATE_HOME");
    if (state.empty() || state[0] != '/') state = host.HomeFolder() + "/.local/state";
    return JoinNative(state, "nuvik");
  }

  static std::string ProgramFile() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "/nuvik";
    return std::string(buffer, static_cast<std::size_t>(n));
  }

  OpenFile* Find(int number) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = files_.find(number);
    return it == files_.end() ? nullptr : &it->second;
  }

  Result OpenWith(int number, const std::string& path, OpenMode mode, int flags, FileAccess access) {
    if (number < 1) return Result::Failure(EBADF);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (files_.count(number)) return Result::Failure(EBADF);
    }
    if (Result drive = mode == OpenMode::Read ? TrustDriveOf(path) : EnsureDriveFolder(path); !drive)
      return drive;
    (void)access;  // every file the host makes is private
    const std::string native = NativePath(path);
    bool created = false;
    int fd = OpenNative(native, flags, &created);
    if (fd < 0) {
      if (errno == ELOOP) return Result::Refusal("is a symbolic link");
      // A FIFO without a reader, or a device, opened without waiting.
      if (errno == ENXIO) return Result::Refusal("not a regular file");
      return LastError();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      Result failed = LastError();
      ::close(fd);
      return failed;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return S_ISDIR(st.st_mode) ? Result::Failure(EISDIR) : Result::Refusal("not a regular file");
    }
    // The umask may have taken bits, or have left group and others some.
    if (created && (st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
      Result failed = LastError();
      ::close(fd);
      return failed;
    }
    // Opened without waiting; O_NONBLOCK may stay, as it changes nothing
    // for a regular file, the only kind kept open.
    std::lock_guard<std::mutex> guard(mutex_);
    OpenFile& file = files_[number];
    file.fd = fd;
    file.mode = mode;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.openedSize = st.st_size;
    return Result();
  }

  Result TakeLockFile(const std::string& path, bool create, int* handle) override {
    const std::string native = NativePath(path);
    // A few rounds at most: each one follows a removal by the holder.
    for (int attempt = 0; attempt < 10; ++attempt) {
      int fd;
      do {
        fd = ::open(native.c_str(),
                    O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return errno == ELOOP ? Result::Refusal("is a symbolic link") : LastError();
      struct stat open, named;
      if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) {
        ::close(fd);
        return Result::Refusal("not a regular file");
      }
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const Result failed = LastError();
        ::close(fd);
        return failed;
      }
      if (::stat(native.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
          named.st_ino == open.st_ino) {
        std::lock_guard<std::mutex> guard(mutex_);
        *handle = ++lastLockHandle_;
        lockFiles_[*handle] = {fd, native};
        return Result();
      }
      ::close(fd);  // removed by its holder while we locked it
      if (!create) return Result::Failure(ENOENT);
    }
    return Result::Failure(EWOULDBLOCK);
  }

  void ReleaseLockFile(int handle, bool remove) override {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto held = lockFiles_.find(handle);
    if (held == lockFiles_.end()) return;
    if (remove) ::unlink(held->second.second.c_str());
    ::close(held->second.first);
    lockFiles_.erase(held);
  }

  std::mutex mutex_;
  std::map<int, std::pair<int, std::string>> lockFiles_;  // handle: descriptor, native path
  int lastLockHandle_ = 0;
  std::map<int, OpenFile> files_;
  std::mt19937_64 random_{1};
  std::function<void(int)> pump_;
};

PosixHostImpl& ThePosixHost() {
  static PosixHostImpl* host = new PosixHostImpl;  // lives until the process ends
  return *host;
}

Host* currentHost = nullptr;

}  // namespace

Host& PosixHost() { return ThePosixHost(); }

Host& CurrentHost() { return currentHost ? *currentHost : ThePosixHost(); }

void SetHost(Host* host) { currentHost = host; }

void SetEventPump(std::function<void(int maxWaitMs)> pump) { ThePosixHost().SetPump(std::move(pump)); }

}  // namespace nuvik
