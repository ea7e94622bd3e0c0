#pragma once
// The whole Wine prefix as a set of lines, for tests that must find every change a program made.
#include <set>
#include <string>

// Every file of drive C: (path, size, last-write time) and every key and value of HKLM and HKCU.
std::set<std::string> SnapshotPrefix();
// What is in a and not in b, one line each, for a readable failure.
std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b);
