#include "graphics/set_export.h"

#include <charconv>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "graphics/blend.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

// Lines a background set may use after its "#" line: the base picture and four parts.
constexpr int kBackgroundSetLines = 5;

// A part line "NAME", or "NAME,X,Y" with decimal integers. `wellFormed` is false for a line
// that holds a "," but lacks a number in x or y; such a number counts as 0, which is where the
// scene itself places it.
struct PartLine {
  std::string name;
  int x = 0;
  int y = 0;
  bool wellFormed = true;
};

bool ParseDecimal(const std::string& field, int* value) {
  size_t begin = field.find_first_not_of(' ');
  size_t end = field.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  const char* first = field.data() + begin;
  const char* last = field.data() + end + 1;
  auto [stop, error] = std::from_chars(first, last, *value);
  return error == std::errc() && stop == last;
}

PartLine ParsePartLine(const std::string& line) {
  PartLine part;
  size_t comma = line.find(',');
  part.name = line.substr(0, comma);
  if (comma == std::string::npos) return part;
  size_t second = line.find(',', comma + 1);
  std::string xField = line.substr(comma + 1, second - comma - 1);
  std::string yField = second == std::string::npos ? "" : line.substr(second + 1);
  yField = yField.substr(0, yField.find(','));
  bool xOk = ParseDecimal(xField, &part.x);
  bool yOk = ParseDecimal(yField, &part.y);
  if (!xOk) part.x = 0;
  if (!yOk) part.y = 0;
  part.wellFormed = xOk && yOk;
  return part;
}

void ReportMissing(Engine& engine, const std::string& name) {
  engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
}

PartLine ReadPartLine(Engine& engine, const std::string& line) {
  PartLine part = ParsePartLine(line);
  if (!part.wellFormed) {
    engine.reporter.ScriptError(kRunTimeError, "BMP: the part line \"" + line +
                                                   "\" needs whole numbers for x and y; "
                                                   "a missing one counts as 0");
  }
  return part;
}

// Loads `name` through the picture cache (reported when missing), with its size.
int LoadPart(Engine& engine, const std::string& name, int* width, int* height) {
  if (name.empty()) return -1;  // the empty name would empty the cache
  int picture = LoadPicture(engine, name, width, height);
  if (picture == -1) ReportMissing(engine, name);
  return picture;
}

void BlendPart(Engine& engine, int image, const std::string& name, int x, int y) {
  int picture = LoadPart(engine, name, nullptr, nullptr);
  if (picture != -1) BlendMemoryImage(engine.platform, image, x, y, picture);
}

// Writes `image` as `directory`/<set line>.BMP. A set line that cannot be a plain file name
// (a path separator, "..") is refused: names from game data never leave their directory.
bool WriteSet(Engine& engine, const std::string& directory, const std::string& setLine, int image) {
  std::string fileName = Cp932ToUtf8(setLine) + ".BMP";
  if (setLine.find_first_of("/\\") != std::string::npos || !IsSafeRelativeName(fileName)) {
    engine.reporter.ScriptError(kRunTimeError,
                                "BMP: the set \"" + setLine + "\" cannot be written as a file");
    return false;
  }
  const MemoryImage* pixels = engine.platform.ReadMemoryImage(image);
  std::string error;
  if (pixels == nullptr || !SavePictureAsBitmap(JoinPath(directory, fileName), *pixels, &error)) {
    engine.reporter.ScriptError(kRunTimeError, "BMP: " + setLine + " was not written: " + error);
    return false;
  }
  return true;
}

void Count(SetExportResult* result, bool written) {
  if (written) {
    ++result->written;
  } else {
    ++result->failed;
  }
}

bool PrepareDirectory(Engine& engine, const std::string& directory) {
  if (DirectoryExists(directory) || MakeDirectories(directory)) return true;
  engine.reporter.ScriptError(
      kRunTimeError, "BMP: the directory " + directory + " cannot be made; nothing was exported");
  return false;
}

}  // namespace

int ComposeBackgroundSet(Engine& engine, const std::string& name) {
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  const std::string key = UpperCaseCp932(name);
  int image = platform.MakeMemoryImage(display.gameWidth, display.gameHeight);
  if (image == -1) return -1;
  if (key.empty()) return image;
  if (key[0] != '#') {
    BlendPart(engine, image, key, 0, 0);
    return image;
  }
  const std::vector<std::string>& list = engine.state.backgroundSetList;
  size_t at = 0;
  while (at < list.size() && UpperCaseCp932(list[at]) != key) ++at;
  if (at == list.size()) {
    ReportMissing(engine, key);
    platform.DeleteMemoryImage(image);
    return -1;
  }
  for (int taken = 0; taken < kBackgroundSetLines && ++at < list.size(); ++taken) {
    const std::string& line = list[at];
    if (!line.empty() && line[0] == '#') break;
    if (line.empty()) continue;  // passed over, but it uses up one of the set's lines
    if (taken == 0) {
      // The base picture's line is a name as a whole, even when it holds a ",".
      BlendPart(engine, image, line, 0, 0);
    } else {
      PartLine part = ReadPartLine(engine, line);
      BlendPart(engine, image, part.name, part.x, part.y);
    }
  }
  return image;
}

SetExportResult ExportSpriteSets(Engine& engine, const std::string& directory) {
  SetExportResult result;
  const std::vector<std::string>& list = engine.state.spriteSetList;
  if (list.empty() || !PrepareDirectory(engine, directory)) return result;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  int image = platform.MakeMemoryImage(display.gameWidth, display.gameHeight);
  if (image == -1) return result;
  platform.FillMemoryImage(image, 255, 255, 255, 255);

  std::string setLine = list[0];
  bool anchored = false;
  int anchorX = 0;
  int anchorY = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& line = list[i];
    if (!line.empty() && line[0] == '#') {
      // A "#" line at the very start has nothing before it to write.
      if (i != 0) Count(&result, WriteSet(engine, directory, setLine, image));
      setLine = line;
      platform.FillMemoryImage(image, 255, 255, 255, 255);
      anchored = false;
      continue;
    }
    PartLine part = ReadPartLine(engine, line);
    int width = 0;
    int height = 0;
    int picture = LoadPart(engine, part.name, &width, &height);
    if (picture == -1) continue;
    if (!anchored) {
      // The set stands centred on the bottom edge, by the first of its pictures that loads.
      anchorX = display.gameWidth / 2 - width / 2;
      anchorY = display.gameHeight - height;
      anchored = true;
    }
    BlendMemoryImage(platform, image, part.x + anchorX, part.y + anchorY, picture);
  }
  Count(&result, WriteSet(engine, directory, setLine, image));
  platform.DeleteMemoryImage(image);
  return result;
}

SetExportResult ExportBackgroundSets(Engine& engine, const std::string& directory) {
  SetExportResult result;
  const std::vector<std::string>& list = engine.state.backgroundSetList;
  bool prepared = false;
  for (const std::string& line : list) {
    if (line.empty() || line[0] != '#') continue;
    if (!prepared && !(prepared = PrepareDirectory(engine, directory))) return result;
    int image = ComposeBackgroundSet(engine, line);
    if (image == -1) {
      ++result.failed;
      continue;
    }
    Count(&result, WriteSet(engine, directory, line, image));
    engine.platform.DeleteMemoryImage(image);
  }
  return result;
}

std::string SetExportDirectory(const Engine& engine) {
  const std::string& game = engine.state.paths.gameDirectory;
  std::string existing = FindFileNoCase(game, "BMP");
  return existing.empty() ? JoinPath(game, "BMP") : existing;
}

}  // namespace koru
