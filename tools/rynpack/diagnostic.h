#pragma once
// A message for the user about an input of the packer, with where it comes from.
#include <string>

struct Diagnostic {
  std::string file;  // empty when the message concerns no particular file
  int line = 0;      // 0 when it concerns the file as a whole
  std::string message;
};

// Answers "rynpack: FILE:LINE: message", leaving out the parts that are not known.
inline std::string FormatDiagnostic(const Diagnostic& d) {
  std::string text = "rynpack: ";
  if (!d.file.empty()) {
    text += d.file;
    if (d.line > 0) text += ":" + std::to_string(d.line);
    text += ": ";
  }
  return text + d.message;
}
