// Rewrites that replace a file are durable: the new file's data reaches the
// disk before the rename puts it in place, and the folder's names after it.
// Appends are not synced. A folder that cannot be synced leaves the new file
// in place and says so in the module's log.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "file/file.h"
#include "host/log.h"
#include "host/state.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::HostCall;
using testing::TempWorld;

class DurableRewrite : public ::testing::Test {
 protected:
  // Both inits run in the constructor, so they take effect before each test body runs.
  DurableRewrite() {
    InitDatabankAccess();
    InitInterfaceAccess();
  }

  // Paths as the code under test names and logs them: the run directory's text form, a backslash,
  // then the name. For example, Text("test.db") is RunText() + "\\test.db".
  std::string Text(const std::string& name) const { return world.RunText() + "\\" + name; }

  // The syncs and renames that `operation` makes, in their order, each as
  // "call path".
  std::vector<std::string> SyncsAndRenames(const std::function<void()>& operation) {
    std::vector<std::string> calls;
    // The hook returns 0 for every call, so nothing fails and it only records. Calls other than
    // Sync, Replace and Rename are left out.
    world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
      if (call == HostCall::Sync) calls.push_back("sync " + path);
      if (call == HostCall::Replace) calls.push_back("replace " + path);
      if (call == HostCall::Rename) calls.push_back("rename " + path);
      return 0;
    };
    operation();
    // Cleared before returning, because the hook holds `calls` by reference and that vector ends
    // with this method.
    world.host.fail = nullptr;
    return calls;
  }

  TempWorld world;
};

// The new file is synced, then put over the old one (replace) or onto a free name (rename), then
// the target path is synced for its folder. A stamp that creates the file syncs twice without
// renaming, and an append syncs nothing.
TEST_F(DurableRewrite, TheNewFileIsOnTheDiskBeforeItsRenameAndTheFolderAfter) {
  const std::string db = Text("test.db"), queue = Text("APP.POF");
  const std::string entry = "---S\r\na\r\n";
  const struct {
    const char* what;
    std::function<void()> prepare, operation;
    std::vector<std::string> calls;
  } cases[] = {
      {"Set on a databank", [&] { TempWorld::Write(world.InRun("test.db"), "a=1\r\n"); },
       [&] { EXPECT_TRUE(Set(db, "b", "2")); },
       {"sync " + db + ".DSP.NEW", "replace " + db, "sync " + db}},
      {"Set that creates the databank", [] {}, [&] { EXPECT_TRUE(Set(db, "b", "2")); },
       {"sync " + db + ".DSP.NEW", "rename " + db, "sync " + db}},
      {"a stamp that creates the databank", [] {}, [&] { EXPECT_TRUE(StampDatabank(db)); },
       {"sync " + db, "sync " + db}},
      {"a queue removal",
       [&] { TempWorld::Write(world.InRun("APP.POF"), entry + entry); },
       [&] { EXPECT_TRUE(DeleteTopEntry(queue)); },
       {"sync " + Text(".APP.POF.rest"), "replace " + queue, "sync " + queue}},
      {"an append", [] {}, [&] { EXPECT_TRUE(WriteEntry(queue, "a")); }, {}},
  };
  // Both files are removed first, so the creating cases find no databank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(world.InRun("test.db"));
    std::filesystem::remove(world.InRun("APP.POF"));
    c.prepare();
    EXPECT_EQ(SyncsAndRenames(c.operation), c.calls);
  }
}

TEST_F(DurableRewrite, AFolderThatCannotBeSyncedLeavesTheNewFileAndSaysSo) {
  Shared().DatabankLogOn = Shared().InterfaceLogOn = true;
  const std::string db = Text("test.db"), queue = Text("APP.POF");
  TempWorld::Write(world.InRun("test.db"), "a=1\r\n");
  TempWorld::Write(world.InRun("APP.POF"), "---S\r\na\r\n---S\r\nb\r\n");
  // Only syncs on the target paths fail. The syncs of .DSP.NEW and .APP.POF.rest pass, so only the
  // folder step fails.
  world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
    return call == HostCall::Sync && (path == db || path == queue) ? EIO : 0;
  };
  // Still true, since the new file is already in place.
  EXPECT_TRUE(Set(db, "b", "2"));
  EXPECT_TRUE(DeleteTopEntry(queue));
  world.host.fail = nullptr;
  EXPECT_EQ(TempWorld::Read(world.InRun("test.db")), "a=1\r\nb=2\r\n");
  EXPECT_EQ(TempWorld::Read(world.InRun("APP.POF")), "---S\r\nb\r\n");
  // The databank log marks the line with !!! and brackets the path; the interface log does
  // neither.
  EXPECT_NE(TempWorld::Read(world.InRun("Database_IO.log"))
                .find("| !!! Folder of [" + db + "] not synced: input/output error\r\n"),
            std::string::npos);
  EXPECT_NE(TempWorld::Read(world.InRun("CFP_use.log"))
                .find("| Folder of " + queue + " not synced: input/output error\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace nuvik
