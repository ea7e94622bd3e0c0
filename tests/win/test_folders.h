#pragma once
// Folders made by the tests, and their removal.
#include <string>

// Removes a folder with everything below it, read-only files included; no error when it is missing.
void RemoveTree(const std::string& path);
