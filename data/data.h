// The databank store (module Data): small key=value text files that several
// processes read and rewrite, with the databank swap file as the lock.
//
// A databank name becomes a path anew on every call (ResolveDatabankPath).
// Every operation is error-tolerant: nothing is reported to the caller, the
// lines in "Database_IO.log" (while DatabankLogOn) are the only record.
//
// Rewrites (Set, RemoveAllSerials) are sound between processes: the swap
// file is taken atomically, the new databank is put in place by one atomic
// rename, and a process killed at any instant leaves a complete databank.
#pragma once

#include <optional>
#include <string>

#include "host/text.h"

namespace nuvik {

// --- names, swap lock, lines ---
// Sets DatabankTempDir and RunPath, writes the start lines.
void InitDatabankAccess();
std::string ResolveDatabankPath(const std::string& name);
// The swap path of a databank; returns once no other process holds it.
std::string AllocateSwap(const std::string& name);
// The trimmed text before the first "="; nullopt for a line without "=".
std::optional<std::string> KeyOf(const std::string& line);
// The trimmed text after the first "=" (the whole line trimmed without one).
std::string ValueOf(const std::string& line);

// --- reading ---
std::string Query(const std::string& databank, const std::string& key);
TextPair QueryByLineNumber(const std::string& databank, int lineNumber);
std::string FindEntry(const std::string& databank, const std::string& searchText);
std::string FindSerial(const std::string& databank, const std::string& listName,
                       const std::string& value);
int FindSerialNumber(const std::string& databank, const std::string& listName,
                     const std::string& value);
int CountEntries(const std::string& databank);

// --- writing ---
void Set(const std::string& databank, const std::string& key, const std::string& value);
void RemoveEntry(const std::string& databank, const std::string& key);
void RemoveAllSerials(const std::string& databank, const std::string& name);
void SimpleAddSerial(const std::string& databank, const std::string& listName,
                     const std::string& value, int entryNumber);
void DeleteDatabank(const std::string& databank);

// --- serial lists and stamps ---
int NextFreeSerial(const std::string& databank, const std::string& listName);
void AppendSerial(const std::string& databank, const std::string& listName,
                  const std::string& value);
void RemoveSerial(const std::string& databank, const std::string& listName,
                  const std::string& value);
void StampDatabank(const std::string& databank);
// Appends "\" to `directory` when missing (the caller's text changes too).
std::string FreeNumberedName(std::string& directory);

// The family's file-location registry.
inline constexpr const char* kFileLoc = "C:\\FileLoc";

}  // namespace nuvik
