// The application status registry (module STATUS): the family's programs on
// one computer record in one shared databank whether they run, when they
// last started and where their program file lives, and find, start and wait
// for each other through it.
#pragma once

#include <string>

namespace nuvik {

// The status databank's name as FileLoc holds it; "" until located.
std::string& StatusDatabank();

void LocateStatusDatabank();
void RegisterApplication(const std::string& name);
void RegisterAdditionalInfo(const std::string& name, const std::string& item,
                            const std::string& value);
void UnregisterApplication(const std::string& name);
std::string RetrieveAdditionalInfo(const std::string& name, const std::string& item);
std::string RetrieveLocalID();
std::string GetRunTime(const std::string& name);
std::string GetRunDate(const std::string& name);
std::string GetRunPath(const std::string& name);

bool IsInstalled(const std::string& name);
bool IsRunning(const std::string& name);
void RunApplication(const std::string& name, int windowStyle);
void EnsureRunning(const std::string& name, int windowStyle);

}  // namespace nuvik
