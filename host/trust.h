// The one trust rule: may this user trust this file or folder?
//
// A file or folder is trusted when
//   - it is owned by the user or root and writable by neither group nor
//     others (a file must also be a regular file, not a link);
//   - the folder that holds a file is owned by the user or root and
//     writable by neither group nor others, sticky or not (in a shared
//     sticky folder, a file another user planted and the user later took
//     over would pass);
//   - every folder above is owned by the user or root and is writable by
//     neither group nor others, or is sticky (so a private folder inside a
//     shared /tmp passes);
//   - a link on the way is as trusted as its owner, and the folders it
//     leads to are checked as well (Host::FoldersAbove lists them).
// A folder that does not exist yet passes when the folders above it that
// do exist pass: the host makes it 0700.
//
// Every refusal is one line that names what failed and the fix, led by the
// caller's label and ending in the caller's alternative:
//   "Run directory /srv/proj is writable by group proj; use chmod 700 or
//    set NUVIK_RUN_DIR"
// Paths in the line are native, so that the fix can be typed as it is.
#pragma once

#include <string>

#include "host/host.h"
#include "host/result.h"

namespace nuvik {

// What is being checked, for the refusal line: `label` leads it ("Run
// directory"); `alternative`, when not empty, ends it after " or "
// ("set NUVIK_RUN_DIR").
struct TrustSubject {
  std::string label;
  std::string alternative;
};

// The folder at the path text passes the rule. Checked once per process and
// folder: later calls give the first outcome.
Result TrustFolder(const TrustSubject& subject, const std::string& path);

// The file at the path text passes the rule, by its name. For a file that is
// then read or run, open it and use TrustOpenFile, or ReadTrustedFile.
Result TrustFile(const TrustSubject& subject, const std::string& path);

// The file open under `number` is the one now at `path` and passes the rule:
// checked on the descriptor, so what is checked is what is read or run.
Result TrustOpenFile(const TrustSubject& subject, const std::string& path, int number);
// The same for a descriptor the caller holds itself, by its status (fstat).
Result TrustOpened(const TrustSubject& subject, const std::string& path, const FileStatus& opened);

// The symbolic link at the path text is as trusted as its owner (the user
// or root) and its folders; where it leads is the caller's to check next.
Result TrustLink(const TrustSubject& subject, const std::string& path);

// The whole of the file at the path text, read from the descriptor that was
// checked (a CA file, a password file). Refused, with nothing read, when it
// fails the rule.
Result ReadTrustedFile(const TrustSubject& subject, const std::string& path, std::string* bytes);

// The run directory passes the rule ("Run directory ...; ... or set
// NUVIK_RUN_DIR"). Every program checks it, after Host::PrepareRunDirectory,
// before it reads or writes anything there.
Result TrustRunDirectory();

// The drive folder that the path text lies on ($NUVIK_DRIVES/<letter>)
// passes the rule; done at once for Z: and paths without a drive.
Result TrustDriveOf(const std::string& pathText);

}  // namespace nuvik
