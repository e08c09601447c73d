/*
 * Defines the "data" group: each row pairs a databank operation with the name, argument text,
 * meaning and example the help shows, and its lambda runs the operation and prints through Output.
 * The lambdas index a[0], a[1] and on without checks, so a row's argument text must list at least
 * as many required words as its lambda reads. Rows whose operation fills a Result return its
 * ExitStatus; the others return 0 after printing.
 */
#include <iostream>
#include <optional>

#include "cli/cli.h"
#include "data/data.h"
#include "host/state.h"

namespace nuvik::cli {

// The table is a function-local static built on the first call and kept until exit, so Groups()
// can hold its address; the row order here is the order in which the help, the man page and the
// completion list the commands.
const CommandGroup& DataCommands() {
  static const CommandGroup group{
      "data",
      "the databank store",
      {
          {"init", "",
           "Sets up the databank temp folder; prints it and the run path.",
           "",
           [](const Arguments&, Output& out) {
             // Runs before the pair is read from Shared(), so the temp folder printed is the one
             // this call set up, as the row's meaning promises.
             InitDatabankAccess();
             out.Pair({Shared().DatabankTempDir, Shared().RunPath});
             return 0;
           }},
          {"resolve", "NAME",
           "Prints the file that the databank name NAME stands for.",
           R"('C:\colours')",
           [](const Arguments& a, Output& out) {
             out.Text(ResolveDatabankPath(a[0]));
             return 0;
           }},
          {"swap", "NAME",
           "Prints the swap file of databank NAME, once no other process holds it.",
           R"('C:\colours')",
           [](const Arguments& a, Output& out) {
             // AllocateSwap fills taken while returning the name; the name is printed whatever
             // taken says, and ExitStatus then turns taken into 0, or 1 with "nuvik: data swap: "
             // and the reason on standard error.
             Result taken;
             out.Text(AllocateSwap(a[0], &taken));
             return ExitStatus(taken, "data swap");
           }},
          {"key", "LINE",
           "Prints the key of LINE: the trimmed text before its first \"=\".",
           R"('colour = blue')",
           [](const Arguments& a, Output& out) {
             // KeyOf gives no key for a line without "=", e.g. 'colour blue'; with no Result to
             // pass on, the message is written here and the exit status is the documented 1.
             const std::optional<std::string> key = KeyOf(a[0]);
             if (!key) {
               std::cerr << "nuvik: data key: the line holds no \"=\", so it has no key\n";
               return 1;
             }
             out.Text(*key);
             return 0;
           }},
          {"value", "LINE",
           "Prints the value of LINE: the trimmed text after its first \"=\".",
           R"('colour = blue')",
           [](const Arguments& a, Output& out) {
             out.Text(ValueOf(a[0]));
             return 0;
           }},
          {"query", "DB KEY",
           "Prints the value of KEY in databank DB (empty when it is missing).",
           R"('C:\colours' colour)",
           [](const Arguments& a, Output& out) {
             Result removal;
             out.Text(Query(a[0], a[1], &removal));
             return ExitStatus(removal, "data query");
           }},
          {"line", "DB N",
           "Prints the key and the value of line N of DB (the first line is 1).",
           R"('C:\colours' 1)",
           [](const Arguments& a, Output& out) {
             // IntegerArgument throws a usage error (exit 2) before the lookup when N is not a
             // decimal 32-bit integer: '1' reads the first line, 'one' stops the call.
             out.Pair(QueryByLineNumber(a[0], IntegerArgument(a[1], "N")));
             return 0;
           }},
          {"find", "DB TEXT",
           "Prints the key of the last line of DB whose value holds TEXT.",
           R"('C:\colours' blue)",
           [](const Arguments& a, Output& out) {
             out.Text(FindEntry(a[0], a[1]));
             return 0;
           }},
          {"find-serial", "DB LIST VALUE",
           "Prints the key of the entry of serial list LIST that holds VALUE.",
           R"('C:\colours' shade navy)",
           [](const Arguments& a, Output& out) {
             out.Text(FindSerial(a[0], a[1], a[2]));
             return 0;
           }},
          {"serial-number", "DB LIST VALUE",
           "Prints the number of the entry of LIST that holds VALUE (0 for none).",
           R"('C:\colours' shade navy)",
           [](const Arguments& a, Output& out) {
             out.Number(FindSerialNumber(a[0], a[1], a[2]));
             return 0;
           }},
          {"count", "DB",
           "Prints the number of lines of DB (0 when it is missing or empty).",
           R"('C:\colours')",
           [](const Arguments& a, Output& out) {
             out.Number(CountEntries(a[0]));
             return 0;
           }},
          {"set", "DB KEY VALUE",
           "Stores KEY=VALUE in DB (made when missing); an empty VALUE removes KEY.",
           R"('C:\FileLoc' 'NUVIKC PO Input' 'C:\console.in')",
           [](const Arguments& a, Output&) {
             // Both checks run before Set, so a KEY or VALUE holding a CR, e.g. 'blue\rred', ends
             // in a usage error and DB is neither made nor changed; DB itself is not checked.
             RefuseCR("KEY", a[1]);
             RefuseCR("VALUE", a[2]);
             return ExitStatus(Set(a[0], a[1], a[2]), "data set");
           }},
          {"remove", "DB KEY",
           "Removes the property KEY from DB.",
           R"('C:\colours' colour)",
           [](const Arguments& a, Output&) {
             RefuseCR("KEY", a[1]);
             return ExitStatus(RemoveEntry(a[0], a[1]), "data remove");
           }},
          {"remove-serials", "DB NAME",
           "Removes every property of DB whose key contains NAME.",
           R"('C:\colours' shade)",
           [](const Arguments& a, Output&) {
             return ExitStatus(RemoveAllSerials(a[0], a[1]), "data remove-serials");
           }},
          {"add-serial", "DB LIST VALUE N",
           "Puts VALUE under number N of serial list LIST (the key LIST + N).",
           R"('C:\colours' shade navy 1)",
           [](const Arguments& a, Output&) {
             // Every check comes before SimpleAddSerial: a CR in LIST or VALUE is reported before
             // a bad N, and any of them leaves DB untouched. The key stored is LIST followed by N,
             // e.g. shade and 1 give shade1.
             RefuseCR("LIST", a[1]);
             RefuseCR("VALUE", a[2]);
             const int number = IntegerArgument(a[3], "N");
             return ExitStatus(SimpleAddSerial(a[0], a[1], a[2], number), "data add-serial");
           }},
          {"delete", "DB",
           "Deletes the databank DB.",
           R"('C:\colours')",
           [](const Arguments& a, Output&) {
             return ExitStatus(DeleteDatabank(a[0]), "data delete");
           }},
          {"next-serial", "DB LIST",
           "Prints the first free number of serial list LIST (1 for an empty list).",
           R"('C:\colours' shade)",
           [](const Arguments& a, Output& out) {
             out.Number(NextFreeSerial(a[0], a[1]));
             return 0;
           }},
          {"append-serial", "DB LIST VALUE",
           "Adds VALUE to serial list LIST under its first free number.",
           R"('C:\colours' shade teal)",
           [](const Arguments& a, Output&) {
             // AppendSerial picks the number itself, so unlike add-serial there is no N to parse;
             // only the texts are checked.
             RefuseCR("LIST", a[1]);
             RefuseCR("VALUE", a[2]);
             return ExitStatus(AppendSerial(a[0], a[1], a[2]), "data append-serial");
           }},
          {"remove-serial", "DB LIST VALUE",
           "Removes VALUE from serial list LIST; the last entry takes its number.",
           R"('C:\colours' shade teal)",
           [](const Arguments& a, Output&) {
             return ExitStatus(RemoveSerial(a[0], a[1], a[2]), "data remove-serial");
           }},
          {"stamp", "DB",
           "Creates DB with its stamp properties, or adds those it lacks.",
           R"('C:\colours')",
           [](const Arguments& a, Output&) {
             return ExitStatus(StampDatabank(a[0]), "data stamp");
           }},
          {"free-name", "DIR",
           "Prints DIR\\N for the first number N that names no file in DIR.",
           R"('C:\inbox')",
           [](const Arguments& a, Output& out) {
             std::string directory = a[0];
             out.Text(FreeNumberedName(directory));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
