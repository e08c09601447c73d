#include <iostream>
#include <optional>

#include "cli/cli.h"
#include "data/data.h"
#include "host/state.h"

namespace nuvik::cli {

const CommandGroup& DataCommands() {
  static const CommandGroup group{
      "data",
      "the databank store",
      {
          {"init", "", 0,
           [](const Arguments&, Output& out) {
             InitDatabankAccess();
             out.Pair({Shared().DatabankTempDir, Shared().RunPath});
             return 0;
           }},
          {"resolve", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(ResolveDatabankPath(a[0]));
             return 0;
           }},
          {"swap", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(AllocateSwap(a[0]));
             return 0;
           }},
          {"key", "LINE", 1,
           [](const Arguments& a, Output& out) {
             const std::optional<std::string> key = KeyOf(a[0]);
             if (!key) {
               std::cerr << "nuvik: data key: the line holds no \"=\", so it has no key\n";
               return 1;
             }
             out.Text(*key);
             return 0;
           }},
          {"value", "LINE", 1,
           [](const Arguments& a, Output& out) {
             out.Text(ValueOf(a[0]));
             return 0;
           }},
          {"query", "DB KEY", 2,
           [](const Arguments& a, Output& out) {
             out.Text(Query(a[0], a[1]));
             return 0;
           }},
          {"line", "DB N", 2,
           [](const Arguments& a, Output& out) {
             out.Pair(QueryByLineNumber(a[0], IntegerArgument(a[1], "N")));
             return 0;
           }},
          {"find", "DB TEXT", 2,
           [](const Arguments& a, Output& out) {
             out.Text(FindEntry(a[0], a[1]));
             return 0;
           }},
          {"find-serial", "DB LIST VALUE", 3,
           [](const Arguments& a, Output& out) {
             out.Text(FindSerial(a[0], a[1], a[2]));
             return 0;
           }},
          {"serial-number", "DB LIST VALUE", 3,
           [](const Arguments& a, Output& out) {
             out.Number(FindSerialNumber(a[0], a[1], a[2]));
             return 0;
           }},
          {"count", "DB", 1,
           [](const Arguments& a, Output& out) {
             out.Number(CountEntries(a[0]));
             return 0;
           }},
          {"set", "DB KEY VALUE", 3,
           [](const Arguments& a, Output&) {
             Set(a[0], a[1], a[2]);
             return 0;
           }},
          {"remove", "DB KEY", 2,
           [](const Arguments& a, Output&) {
             RemoveEntry(a[0], a[1]);
             return 0;
           }},
          {"remove-serials", "DB NAME", 2,
           [](const Arguments& a, Output&) {
             RemoveAllSerials(a[0], a[1]);
             return 0;
           }},
          {"add-serial", "DB LIST VALUE N", 4,
           [](const Arguments& a, Output&) {
             SimpleAddSerial(a[0], a[1], a[2], IntegerArgument(a[3], "N"));
             return 0;
           }},
          {"delete", "DB", 1,
           [](const Arguments& a, Output&) {
             DeleteDatabank(a[0]);
             return 0;
           }},
          {"next-serial", "DB LIST", 2,
           [](const Arguments& a, Output& out) {
             out.Number(NextFreeSerial(a[0], a[1]));
             return 0;
           }},
          {"append-serial", "DB LIST VALUE", 3,
           [](const Arguments& a, Output&) {
             AppendSerial(a[0], a[1], a[2]);
             return 0;
           }},
          {"remove-serial", "DB LIST VALUE", 3,
           [](const Arguments& a, Output&) {
             RemoveSerial(a[0], a[1], a[2]);
             return 0;
           }},
          {"stamp", "DB", 1,
           [](const Arguments& a, Output&) {
             StampDatabank(a[0]);
             return 0;
           }},
          {"free-name", "DIR", 1,
           [](const Arguments& a, Output& out) {
             std::string directory = a[0];
             out.Text(FreeNumberedName(directory));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
