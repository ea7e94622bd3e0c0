#include "tools/rynpack/manifest.h"

#include "package/package_layout.h"
#include "tools/rynpack/code_page.h"
#include "tools/rynpack/host_files.h"

namespace {

// Reads the blank-separated tokens of one line; a token may be "double quoted"
// to hold blanks. There are no escapes: a quote always ends a quoted token.
struct LineCursor {
  const std::string& line;
  size_t at = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(LineCursor& c) {
  while (c.at < c.line.size() && IsBlank(c.line[c.at])) ++c.at;
}

bool IsAtEnd(LineCursor& c) {
  SkipBlanks(c);
  return c.at >= c.line.size();
}

// Answers 0 with the next token, 1 at the end of the line, 2 for a bad quote (message in why).
int TakeToken(LineCursor& c, std::string& token, std::string& why) {
  token.clear();
  if (IsAtEnd(c)) return 1;
  if (c.line[c.at] != '"') {
    size_t start = c.at;
    while (c.at < c.line.size() && !IsBlank(c.line[c.at])) ++c.at;
    token = c.line.substr(start, c.at - start);
    return 0;
  }
  size_t close = c.line.find('"', c.at + 1);
  if (close == std::string::npos) {
    why = "a quoted token has no closing quote";
    return 2;
  }
  token = c.line.substr(c.at + 1, close - c.at - 1);
  c.at = close + 1;
  if (c.at < c.line.size() && !IsBlank(c.line[c.at])) {
    why = "a closing quote must be followed by a blank or the end of the line";
    return 2;
  }
  return 0;
}

std::string TakeRestOfLine(LineCursor& c) {
  SkipBlanks(c);
  size_t end = c.line.size();
  while (end > c.at && IsBlank(c.line[end - 1])) --end;
  std::string rest = c.line.substr(c.at, end - c.at);
  c.at = c.line.size();
  return rest;
}

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

struct ParseState {
  bool haveGroup = false;
  uint32_t group = 0;
  int level = MANIFEST_DEFAULT_LEVEL;
  ManifestSettings settings;
};

// The state of one line: the tokens read so far and the error, if any.
struct LineParse {
  LineCursor cursor;
  std::string error;
};

bool TakeRequired(LineParse& p, const char* what, const std::string& directive, std::string& token) {
  std::string why;
  int rc = TakeToken(p.cursor, token, why);
  if (rc == 2) p.error = why;
  if (rc == 1) p.error = directive + " needs " + what;
  return rc == 0;
}

bool ParseLevel(const std::string& text, int& level) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
  level = text[0] - '0';
  return true;
}

bool ParseGroupNumber(const std::string& text, uint32_t& group, std::string& error) {
  if (!IsDigits(text)) {
    error = "bad group number \"" + text + "\": expected an unsigned decimal number";
    return false;
  }
  uint64_t value = 0;
  for (char ch : text) {
    value = value * 10 + uint64_t(ch - '0');
    if (value >= GROUP_LIMIT) {
      error = "group number " + text + " is too large: groups are below 2147483648 (0x80000000)";
      return false;
    }
  }
  group = static_cast<uint32_t>(value);
  return true;
}

// Reads the optional "stored", "deflate" and "level=N" after a file source.
bool ParseFileOptions(LineParse& p, ManifestItem& item) {
  bool haveMethod = false, haveLevel = false;
  std::string option, why;
  for (int rc; (rc = TakeToken(p.cursor, option, why)) != 1;) {
    if (rc == 2) {
      p.error = why;
      return false;
    }
    if (option == "stored" || option == "deflate") {
      if (haveMethod) {
        p.error = "the method is given twice";
        return false;
      }
      haveMethod = true;
      item.method = option == "stored" ? METHOD_STORED : METHOD_DEFLATE;
    } else if (option.compare(0, 6, "level=") == 0) {
      if (haveLevel || !ParseLevel(option.substr(6), item.level)) {
        p.error = haveLevel ? "the level is given twice" : "bad option \"" + option + "\": the level is 0 to 9";
        return false;
      }
      haveLevel = true;
    } else {
      p.error = "unknown option \"" + option + "\" (expected stored, deflate or level=N)";
      return false;
    }
  }
  if (haveLevel && item.method == METHOD_STORED) {
    p.error = "level= has no effect on a stored file";
    return false;
  }
  return true;
}

bool ExpectEnd(LineParse& p, const std::string& directive) {
  if (IsAtEnd(p.cursor)) return true;
  p.error = "too many arguments for " + directive;
  return false;
}

// Parses one non-blank, non-comment line; answers false with p.error set.
bool ParseLine(LineParse& p, ParseState& state, int lineNumber, std::vector<ManifestItem>& items) {
  std::string directive, arg;
  if (!TakeRequired(p, "a directive", "the line", directive)) return false;
  if (directive == "level") {
    if (!TakeRequired(p, "a level from 0 to 9", directive, arg)) return false;
    if (!ParseLevel(arg, state.level)) {
      p.error = "bad level \"" + arg + "\": the level is 0 to 9";
      return false;
    }
    return ExpectEnd(p, directive);
  }
  if (directive == "group") {
    if (!TakeRequired(p, "a group number", directive, arg)) return false;
    if (!ParseGroupNumber(arg, state.group, p.error)) return false;
    state.haveGroup = true;
    return ExpectEnd(p, directive);
  }

  if (directive == "codepage") {
    if (!TakeRequired(p, "a code page number", directive, arg)) return false;
    if (state.settings.codePageLine != 0) {
      p.error = "the code page is already set on line " + std::to_string(state.settings.codePageLine);
      return false;
    }
    uint32_t codePage = 0;
    if (IsDigits(arg) && arg.size() <= 5)
      for (char ch : arg) codePage = codePage * 10 + uint32_t(ch - '0');
    if (!IsSupportedCodePage(codePage)) {
      p.error = "code page \"" + arg + "\" is not one the packer can write (" + DescribeSupportedCodePages() + ")";
      return false;
    }
    state.settings.codePage = codePage;
    state.settings.codePageLine = lineNumber;
    return ExpectEnd(p, directive);
  }
  if (directive == "icon") {
    if (!TakeRequired(p, "the path of an .ico file", directive, arg)) return false;
    if (state.settings.iconLine != 0) {
      p.error = "the icon is already given on line " + std::to_string(state.settings.iconLine);
      return false;
    }
    state.settings.iconPath = arg;
    state.settings.iconLine = lineNumber;
    return ExpectEnd(p, directive);
  }

  ManifestItem item;
  item.line = lineNumber;
  item.group = state.group;
  item.level = state.level;
  if (directive == "var") {
    item.kind = ManifestKind::Variable;
    item.method = METHOD_STORED;
    if (!TakeRequired(p, "a name and a value", directive, item.name)) return false;
    item.value = TakeRestOfLine(p.cursor);
    if (item.value.empty()) {
      p.error = "var needs a value (write \"\" for an empty one)";
      return false;
    }
    if (item.value.size() >= 2 && item.value.front() == '"' && item.value.back() == '"')
      item.value = item.value.substr(1, item.value.size() - 2);
  } else if (directive == "varfile") {
    item.kind = ManifestKind::VariableFile;
    item.method = METHOD_STORED;
    if (!TakeRequired(p, "a name and a path", directive, item.name)) return false;
    if (!TakeRequired(p, "a path", directive, item.value)) return false;
    if (!ExpectEnd(p, directive)) return false;
  } else if (directive == "file" || directive == "files") {
    item.kind = directive == "file" ? ManifestKind::File : ManifestKind::Files;
    const char* first = directive == "file" ? "a name and a path" : "a prefix and a folder";
    if (!TakeRequired(p, first, directive, item.name)) return false;
    if (!TakeRequired(p, directive == "file" ? "a path" : "a folder", directive, item.value)) return false;
    if (item.kind == ManifestKind::Files && item.name == "-") item.name.clear();
    if (!ParseFileOptions(p, item)) return false;
  } else if (directive == "folder") {
    item.kind = ManifestKind::Folder;
    item.method = METHOD_STORED;
    if (!TakeRequired(p, "a name", directive, item.name)) return false;
    if (!ExpectEnd(p, directive)) return false;
  } else if (directive == "shortcut") {
    item.kind = ManifestKind::Shortcut;
    item.method = METHOD_STORED;
    if (!TakeRequired(p, "a name and a target", directive, item.name)) return false;
    item.value = TakeRestOfLine(p.cursor);
    if (item.value.empty()) {
      p.error = "shortcut needs a target after its name";
      return false;
    }
    // The engine ends the target at the first space and takes what follows
    // as the arguments, so exactly one space goes between them.
    size_t blank = item.value.find_first_of(" \t");
    if (blank != std::string::npos)
      item.value = item.value.substr(0, blank) + " " + item.value.substr(item.value.find_first_not_of(" \t", blank));
  } else {
    p.error = "unknown directive \"" + directive + "\"";
    return false;
  }
  if (!state.haveGroup) {
    p.error = directive + " " + item.name + " comes before any group line";
    return false;
  }
  items.push_back(std::move(item));
  return true;
}

}  // namespace

int ParseManifest(const std::string& text, std::vector<ManifestItem>& items, Diagnostic& error,
                  ManifestSettings* settings) {
  items.clear();
  ParseState state;
  size_t start = 0;
  // A byte order mark from an editor is not part of the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  for (int lineNumber = 1; start <= text.size(); ++lineNumber) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LineParse p{LineCursor{line}, {}};
    if (IsAtEnd(p.cursor) || line[p.cursor.at] == '#') continue;
    if (!ParseLine(p, state, lineNumber, items)) {
      error.line = lineNumber;
      error.message = p.error;
      return 1;
    }
  }
  if (settings != nullptr) *settings = state.settings;
  return 0;
}

int ReadManifest(const std::string& path, Manifest& manifest, Diagnostic& error) {
  manifest.path = path;
  manifest.folder = FolderOfPath(path);
  error.file = path;
  error.line = 0;
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(path, bytes, error.message) != 0) {
    error.file.clear();
    error.message = "cannot read manifest: " + error.message;
    return 1;
  }
  return ParseManifest(std::string(bytes.begin(), bytes.end()), manifest.items, error, &manifest.settings);
}
