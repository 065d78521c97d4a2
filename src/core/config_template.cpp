/*
 * Explains the keys of the readable game configuration and builds a starting configuration.
 * ConfigKeyNote looks a key up in the fixed KeyNotes table first and, failing that, asks
 * PatternNote, which recognises numbered key families by their prefix and uses SettingsControl to
 * name settings-screen controls. AnnotatedConfigText walks GameConfigFields in the order it
 * returns them. Before a key that opens a section it writes a Heading, then the key's note line
 * when there is one, then "key = value". TemplateConfig writes a configuration as that same "key =
 * value" text and hands it to GameConfigFromText, so a template goes through the same parser as an
 * edited dump.
 */
#include "core/config_template.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace koru {
namespace {

// Notes of single keys.
const std::map<std::string, std::string>& KeyNotes() {
  // A function-local static, built once on first call and shared by every later call. An exact key
  // here wins over PatternNote, so "entry.88" and "entry.162" read "not used" however the patterns
  // would treat them.
  static const std::map<std::string, std::string> notes = {
      {"fallback_key", "settings key used when registry_key is empty"},
      {"title", "window caption; also the settings section when registry_section is empty"},
      {"registry_key",
       "name of the game's settings and of its save folder when installed read-only"},
      {"registry_section", "section of the game's settings"},
      {"width", "game screen width in pixels (used when size_preset is not 0-3)"},
      {"height", "game screen height in pixels (used when size_preset is not 0-3)"},
      {"size_preset",
       "screen size: 0 640x480, 1 800x600, 2 1024x768, 3 1280x720; other values "
       "take width and height"},
      {"default_font_family", "message font when the player chose none: 0 mincho, 1 gothic"},
      {"prefer_meiryo", "1: use the Meiryo face when it is installed"},
      {"font_size_step", "glyph cell size base of the message font (in font steps, about points)"},
      {"entry.88", "not used"},
      {"entry.89", "1: wrapped lines of a line that opens with a bracket start two columns in"},
      {"entry.90",
       "1: the message window derives characters per line and lines from its text "
       "layer size and pitches"},
      {"entry.91", "1: the script compiler writes no automatic page wait after a text line"},
      {"entry.42", "1: the speaker name is centred on its plate"},
      {"entry.17", "message window (framed): character pitch in pixels"},
      {"entry.18", "message window (framed): line pitch in pixels"},
      {"entry.19", "message window (framed): characters per line (full-width)"},
      {"entry.20", "message window (framed): lines per page"},
      {"entry.21", "message window frame width in pixels (the frame picture's own size wins)"},
      {"entry.22", "message window frame height in pixels (the frame picture's own size wins)"},
      {"entry.23", "message window x on the screen, pixels"},
      {"entry.24", "message window y on the screen, pixels"},
      {"entry.25", "message window text layer width, pixels (0: no text can show)"},
      {"entry.26", "message window text layer height, pixels (0: no text can show)"},
      {"entry.27", "text layer x offset inside the window, pixels"},
      {"entry.28", "text layer y offset inside the window, pixels"},
      {"sprite_vertical_mode",
       "sprites stand on: 0 the bottom edge, 1 the top edge, 2 the "
       "baseline"},
      {"sprite_scale_percent", "sprite height percentage used with the baseline (mode 2)"},
      {"sprite_baseline", "baseline of mode 2 in percent of the screen height"},
      {"face_align_x",
       "face picture aligned to its anchor by: 0 left edge, 1 centre, 2 right edge"},
      {"face_align_y", "face vertical placement mode: 0 stands below the window's bottom edge"},
      {"face_anchor_x", "face anchor x in pixels (-128..127)"},
      {"face_anchor_y", "face anchor y from the message window in pixels (-128..127)"},
      {"face_extra", "1: a shown face narrows the text lines"},
      {"entry.29", "full-screen message window: character pitch in pixels"},
      {"entry.30", "full-screen message window: line pitch in pixels"},
      {"entry.31", "full-screen message window: characters per line"},
      {"entry.32", "full-screen message window: lines per page"},
      {"entry.37", "full-screen message window: text layer width, pixels"},
      {"entry.38", "full-screen message window: text layer height, pixels"},
      {"entry.39", "full-screen message window: text layer x, pixels"},
      {"entry.40", "full-screen message window: text layer y, pixels"},
      {"entry.84", "click-wait cursor: cells in its picture (sys_cur)"},
      {"entry.85", "click-wait cursor: frames each cell shows"},
      {"entry.41", "1: the speaker name is drawn without a plate"},
      {"entry.45", "name plate x offset from the message window, pixels"},
      {"entry.46", "name plate y offset from the message window, pixels"},
      {"entry.47", "speaker name image width, pixels"},
      {"entry.48", "speaker name image height, pixels"},
      {"entry.49", "speaker name text x offset in its plate, pixels"},
      {"entry.50", "speaker name text y offset in its plate, pixels"},
      {"entry.86", "click-wait cursor x inside the message window, pixels"},
      {"entry.87", "click-wait cursor y inside the message window, pixels"},
      {"entry.51", "1: quick buttons at screen positions; 0: offsets from the message window"},
      {"entry.106", "save/load screen: slot width, pixels"},
      {"entry.107", "save/load screen: slot height, pixels"},
      {"entry.108", "save/load screen: first slot x, pixels"},
      {"entry.109", "save/load screen: first slot y, pixels"},
      {"entry.110", "save/load screen: distance between slot columns, pixels"},
      {"entry.111", "save/load screen: distance between slot rows, pixels"},
      {"entry.112", "save/load screen: caption x inside a slot, pixels"},
      {"entry.113", "save/load screen: caption y inside a slot, pixels"},
      {"entry.114", "save/load screen: page tab width, pixels"},
      {"entry.115", "save/load screen: page tab height, pixels"},
      {"entry.116", "save/load screen: first page tab x, pixels"},
      {"entry.117", "save/load screen: first page tab y, pixels"},
      {"entry.118", "save/load screen: page tab x step, pixels"},
      {"entry.119", "save/load screen: page tab y step, pixels"},
      {"entry.124", "1: thumbnails inside the slots; 0: one preview of the slot pointed at"},
      {"entry.120", "save thumbnail width, pixels"},
      {"entry.121", "save thumbnail height, pixels"},
      {"entry.122", "thumbnail x (in the slot, or of the preview on the screen), pixels"},
      {"entry.123", "thumbnail y (in the slot, or of the preview on the screen), pixels"},
      {"window_opacity_default", "default message window opacity, 0-255"},
      {"entry.167", "default master volume, 0-255"},
      {"entry.168", "default music volume, 0-255"},
      {"entry.169", "default voice volume, 0-255"},
      {"entry.170", "default sound effect volume, 0-255"},
      {"entry.171", "default looping sound effect volume, 0-255"},
      {"entry.157", "confirmation box: first button x offset, pixels"},
      {"entry.158", "confirmation box: first button y offset, pixels"},
      {"entry.159", "confirmation box: second button x offset, pixels"},
      {"entry.160", "confirmation box: second button y offset, pixels"},
      {"entry.161", "choice bars: y of the text inside a bar, pixels"},
      {"entry.162", "not used"},
      {"settings_extra.0", "settings sliders: left step button x offset, pixels"},
      {"settings_extra.1", "settings sliders: left step button y offset, pixels"},
      {"settings_extra.2", "settings sliders: right step button x offset, pixels"},
      {"settings_extra.3", "settings sliders: right step button y offset, pixels"},
      {"settings_extra.4", "settings sliders: step button width, pixels"},
      {"settings_extra.5", "settings sliders: step button height, pixels"},
      {"entry.92", "backlog: scroll bar x, pixels"},
      {"entry.93", "backlog: scroll bar y, pixels"},
      {"entry.94", "backlog: scroll track start y from the bar, pixels"},
      {"entry.95", "backlog: scroll track end y from the bar, pixels"},
      {"entry.96", "backlog: thumb x offset from the bar, pixels"},
      {"entry.97", "backlog: up button y offset from the bar, pixels"},
      {"entry.98", "backlog: down button y offset from the bar, pixels"},
      {"entry.99", "backlog: the buttons' x offset from the bar, pixels"},
      {"entry.100", "backlog: text layer width, pixels"},
      {"entry.101", "backlog: text layer height, pixels"},
      {"entry.102", "backlog: text layer x, pixels"},
      {"entry.103", "backlog: text layer y, pixels"},
      {"entry.104", "backlog: line pitch, pixels"},
      {"entry.105", "backlog: voice icon x, pixels"},
  };
  // A reference to the one static map, so the find and end() that ConfigKeyNote gets from two
  // separate calls compare iterators of the same object.
  return notes;
}

// What each settings-screen control does (control i's rectangle is settings_rect.i).
std::string SettingsControl(int i) {
  // Nineteen names for controls 0 to 18, in pairs or triples of the options each setting can take;
  // the bounds check below must stay in step with this count.
  static const char* const kChoices[] = {"window mode 0 (a window)",
                                         "window mode 1",
                                         "window mode 2",
                                         "text shown at once: off",
                                         "text shown at once: on",
                                         "screen effects: on",
                                         "screen effects: off",
                                         "voice stops on advancing",
                                         "voice goes on when advancing",
                                         "picture cache: normal",
                                         "picture cache: small",
                                         "skip: read text only",
                                         "skip: read text, resuming at the next",
                                         "skip: all text",
                                         "right click: system menu",
                                         "right click: hide the window",
                                         "right click: skip",
                                         "right click: auto mode",
                                         "right click: panic picture"};
  // For example, control 4 gives "choice: text shown at once: on".
  if (i >= 0 && i <= 18) return std::string("choice: ") + kChoices[i];
  if (i >= 19 && i <= 22) {
    static const char* const kSounds[] = {"music", "voice", "sound effect", "looping effect"};
    // Controls 19 to 22 map to the four sound kinds, so i = 20 gives kSounds[1] and "switch: voice
    // on/off".
    return std::string("switch: ") + kSounds[i - 19] + " on/off";
  }
  if (i >= 23 && i <= 27) {
    static const char* const kVolumes[] = {"master", "music", "voice", "sound effect",
                                           "looping effect"};
    // Controls 23 to 27 map to five volumes, so i = 25 gives "slider: voice volume".
    return std::string("slider: ") + kVolumes[i - 23] + " volume";
  }
  if (i == 28) return "button: voice test (plays CV_TEST)";
  if (i == 29) return "slider: message window opacity";
  if (i == 30) return "button: opens the font chooser";
  if (i == 31) return "switch: spare option";
  if (i >= 32 && i <= 47) {
    // Control i switches the voice of character i - 32 and names voice_code.i with the same
    // number, so control 35 reads "character 3 (see voice_code.35)". PatternNote's voice_code note
    // uses the same subtraction.
    return "switch: voice of character " + std::to_string(i - 32) + " (see voice_code." +
           std::to_string(i) + ")";
  }
  if (i >= 48 && i <= 63) {
    // Sixteen controls form four game options of four values each. For example, i = 53 gives (53 -
    // 48) / 4 = 1 and (53 - 48) % 4 = 1, so the text reads "game option 1 = 1".
    return "choice: game option " + std::to_string((i - 48) / 4) + " = " +
           std::to_string((i - 48) % 4);
  }
  // Three control numbers share the plain OK meaning.
  if (i == 64 || i == 69 || i == 70) return "button: OK (close, keeping the settings)";
  if (i == 65) return "button: cancel (close, restoring the settings)";
  if (i == 66) return "button: restore defaults";
  if (i == 67) return "button: OK, then asks to return to the title";
  if (i == 68) return "button: OK, then asks to quit the game";
  if (i == 71) return "slider: automatic-advance speed";
  if (i == 72) return "switch: look for voices in the second voice folder";
  static const char* const kLate[] = {"read text colour: off",     "read text colour: on",
                                      "skip after a choice: stop", "skip after a choice: go on",
                                      "wheel up: page replay",     "wheel up: backlog",
                                      "spare option: 0",           "spare option: 1"};
  // For example, i = 76 gives kLate[3], "skip after a choice: go on".
  if (i >= 73 && i <= 80) return std::string("choice: ") + kLate[i - 73];
  if (i == 81) return "slider: text speed";
  // Any other number, negative ones included, still gets a readable generic name rather than an
  // empty note.
  return "settings control " + std::to_string(i);
}

// Gives the note of a key that belongs to a numbered family. It returns the empty string when no
// family matches, and AnnotatedConfigText then writes no note line for that key.
std::string PatternNote(const std::string& key) {
  // Reads the number after the prefix with atoi, which stops at the first non-digit; a suffix that
  // starts with no digit gives 0.
  auto numberAfter = [&](const char* prefix) {
    return std::atoi(key.c_str() + std::string(prefix).size());
  };
  // rfind with position 0 only matches at the start, so this is a prefix test. The suffix after
  // "name." is echoed exactly as written.
  if (key.rfind("name.", 0) == 0) {
    return "default name of character " + key.substr(5) +
           (key == "name.0" ? " (the hero, whom the player may rename)" : "");
  }
  if (key.rfind("music_loop_start.", 0) == 0) {
    // 17 is the length of "music_loop_start.". Numbers below 10 get a zero inserted, so 7 gives
    // "BGM07" while 12 gives "BGM12".
    const int n = std::atoi(key.c_str() + 17);
    return "loop start of Ogg music " + std::string(n < 10 ? "BGM0" : "BGM") + std::to_string(n) +
           " (the compressed music archive), milliseconds";
  }
  if (key.rfind("settings_rect.", 0) == 0) {
    // For example, settings_rect.28 reads as the voice test button.
    return "settings screen, x1 y1 x2 y2 (all above 0 to be present): " +
           SettingsControl(numberAfter("settings_rect."));
  }
  if (key.rfind("voice_code.", 0) == 0) {
    // For example, voice_code.40 names character 40 - 32 = 8.
    return "voice switch " + key.substr(11) +
           ": up to 4 bytes; voices and effects whose name holds them belong to character " +
           std::to_string(numberAfter("voice_code.") - 32);
  }
  if (key.rfind("settings_group_variable.", 0) == 0) {
    // 24 is the length of "settings_group_variable.", so the option number is echoed as written.
    return "script variable number that receives game option " + key.substr(24) +
           " at every game reset";
  }
  if (key.rfind("entry.", 0) == 0) {
    // Entry numbers without a note in KeyNotes fall through these range checks. A number that
    // matches none of them ends at the empty note below.
    const int n = numberAfter("entry.");
    if (n >= 33 && n <= 36) return "not used";
    if (n == 43 || n == 44) return "not used";
    // Sixteen quick buttons take their x from entries 52 to 67 and their y from entries 68 to 83,
    // with the same button index. For example, entry.70 is button 2's y.
    if (n >= 52 && n <= 67) return "quick button " + std::to_string(n - 52) + " x, pixels";
    if (n >= 68 && n <= 83) return "quick button " + std::to_string(n - 68) + " y, pixels";
    // Eight button names times four corners covers the 32 entries from 125 to 156.
    static const char* const kRects[] = {"close",         "delete",    "copy",     "move",
                                         "previous page", "next page", "save tab", "load tab"};
    if (n >= 125 && n <= 156) {
      static const char* const kCorner[] = {"x0", "y0", "x1", "y1"};
      // For example, n = 134 gives (134 - 125) / 4 = 2 for "copy" and 9 % 4 = 1 for "y0".
      return "save/load screen: " + std::string(kRects[(n - 125) / 4]) + " button " +
             kCorner[(n - 125) % 4] + ", pixels";
    }
  }
  return "";
}

// The section heading printed before a key, when it opens one.
const char* Heading(const std::string& key) {
  // A heading is printed only before a key that matches one of these exactly. A key missing from
  // GameConfigFields therefore drops its heading silently.
  static const std::map<std::string, const char*> headings = {
      {"fallback_key", "Identity: title, settings names, character names"},
      {"music_loop_start.1", "Ogg music loop starts"},
      {"width", "Screen and fonts"},
      {"entry.88", "Text flags"},
      {"entry.17", "Message window, framed (window mode 0)"},
      {"sprite_vertical_mode", "Sprites and faces"},
      {"entry.29", "Message window, full screen"},
      {"entry.84", "Click-wait cursor, name plate, quick buttons"},
      {"settings_rect.72", "Settings screen: control rectangles, voice switches, game options"},
      {"entry.106", "Save/load screen and thumbnails"},
      {"window_opacity_default", "Defaults of the player's settings"},
      {"entry.157", "Confirmation box and choices"},
      {"settings_rect.73", "Settings screen: more controls and the sliders' step buttons"},
      {"entry.133", "Save/load screen buttons"},
      {"entry.92", "Backlog screen"},
  };
  auto it = headings.find(key);
  // A null result means the key opens no section, and the caller's if skips the heading.
  return it == headings.end() ? nullptr : it->second;
}

}  // namespace

// The exact table is checked before the patterns, so a key found in both uses the table's wording.
std::string ConfigKeyNote(const std::string& key) {
  auto it = KeyNotes().find(key);
  if (it != KeyNotes().end()) return it->second;
  return PatternNote(key);
}

// The three opening lines are notes, since make skips lines that start with #, and a dump printed
// here can be turned back into the data file.
std::string AnnotatedConfigText(const GameConfig& config) {
  std::string out =
      "# KORU game configuration, readable form (UTF-8). `koru-tool config make` turns it into\n"
      "# _CONFIG.KRU; lines starting with # are notes. Every key is listed; 0 or empty means\n"
      "# unset unless its note says otherwise.\n";
  // Each pair holds a key and its value already rendered as text; the output keeps the record
  // order GameConfigFields gives.
  for (const auto& [key, value] : GameConfigFields(config)) {
    // A blank line then "## heading" sets each section apart from the key above it.
    if (const char* heading = Heading(key)) out += std::string("\n## ") + heading + "\n";
    const std::string note = ConfigKeyNote(key);
    // Keys without a note are still written, only without a "#" line above them.
    if (!note.empty()) out += "# " + note + "\n";
    out += key + " = " + value + "\n";
  }
  return out;
}

// On an unknown preset it returns false before indexing kSizes and leaves config untouched.
// Otherwise the result is whatever GameConfigFromText reports.
bool TemplateConfig(int sizePreset, const std::string& title, GameConfig* config) {
  // Rows follow the preset numbers given in the size_preset note.
  static const int kSizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
  if (sizePreset < 0 || sizePreset > 3) return false;
  // For example, preset 1 gives w = 800 and h = 600, so sx = 0.625, sy ≈ 0.833 and s = 0.625.
  const int w = kSizes[sizePreset][0], h = kSizes[sizePreset][1];
  // The layout of a 1280x720 game, scaled to the chosen size: x and widths with the width,
  // y and heights with the height, pitches and font with the smaller of the two.
  const double sx = w / 1280.0, sy = h / 720.0, s = std::min(sx, sy);
  // The title fills both the caption and the settings key name, and the preset is written so that
  // width and height need not be.
  std::string text = "title = " + title + "\nregistry_key = " + title +
                     "\nsize_preset = " + std::to_string(sizePreset) + "\n";
  // Values are rounded to the nearest integer, halves away from zero. For example, 16.25 becomes
  // 16 and -33.33 becomes -33.
  auto set = [&](const std::string& key, double value) {
    text += key + " = " + std::to_string(static_cast<int>(std::lround(value))) + "\n";
  };
  // One layout value given in 1280x720 terms, together with how it scales.
  struct Scaled {
    int entry;
    char axis;  // 'x' width-like, 'y' height-like, 's' pitch-like, '-' as it is
    int value;
  };
  // At preset 1: entry 21 ('x', 1200) becomes 750, entry 22 ('y', 200) becomes 167, entry 17 ('s',
  // 26) becomes 16, and entry 46 ('y', -40) becomes -33. Counts, flags and volumes marked '-' keep
  // their values.
  static const Scaled kLayout[] = {
      {17, 's', 26},    {18, 's', 36},    {19, '-', 40},    {20, '-', 4},     {21, 'x', 1200},
      {22, 'y', 200},   {23, 'x', 40},    {24, 'y', 500},   {25, 'x', 1100},  {26, 'y', 150},
      {27, 'x', 50},    {28, 'y', 30},    {84, '-', 8},     {85, '-', 4},     {86, 'x', 1140},
      {87, 'y', 150},   {45, 'x', 30},    {46, 'y', -40},   {47, 'x', 240},   {48, 'y', 44},
      {49, 'x', 20},    {50, 'y', 8},     {89, '-', 1},     {42, '-', 1},     {167, '-', 255},
      {168, '-', 230},  {169, '-', 255},  {170, '-', 240},  {171, '-', 230},  {120, 'x', 192},
      {121, 'y', 108},  {92, 'x', 1200},  {93, 'y', 40},    {94, 'y', 36},    {95, 'y', 568},
      {98, 'y', 608},   {100, 'x', 1000}, {101, 'y', 600},  {102, 'x', 140},  {103, 'y', 70},
      {104, 's', 36},   {105, 'x', 100},  {106, 'x', 440},  {107, 'y', 96},   {108, 'x', 100},
      {109, 'y', 110},  {110, 'x', 460},  {111, 'y', 108},  {112, 'x', 16},   {113, 'y', 10},
      {114, 'x', 48},   {115, 'y', 40},   {116, 'x', 300},  {117, 'y', 56},   {118, 'x', 60},
      {122, 'x', 1040}, {123, 'y', 170},  {125, 'x', 1040}, {126, 'y', 656},  {127, 'x', 1240},
      {128, 'y', 700},  {129, 'x', 1040}, {130, 'y', 320},  {131, 'x', 1240}, {132, 'y', 364},
      {133, 'x', 1040}, {134, 'y', 376},  {135, 'x', 1240}, {136, 'y', 420},  {137, 'x', 1040},
      {138, 'y', 432},  {139, 'x', 1240}, {140, 'y', 476},  {141, 'x', 1040}, {142, 'y', 600},
      {143, 'x', 1136}, {144, 'y', 644},  {145, 'x', 1144}, {146, 'y', 600},  {147, 'x', 1240},
      {148, 'y', 644},  {149, 'x', 1040}, {150, 'y', 110},  {151, 'x', 1136}, {152, 'y', 150},
      {153, 'x', 1144}, {154, 'y', 110},  {155, 'x', 1240}, {156, 'y', 150},
  };
  for (const Scaled& e : kLayout) {
    // Any axis letter other than x, y or s is written unscaled.
    const double f = e.axis == 'x' ? sx : e.axis == 'y' ? sy : e.axis == 's' ? s : 1.0;
    set("entry." + std::to_string(e.entry), e.value * f);
  }
  set("font_size_step", 12 * s);
  set("window_opacity_default", 200);
  set("sprite_scale_percent", 100);
  // The font step is written after the layout entries. At preset 0, s = min(0.5, 0.667) = 0.5, so
  // font_size_step comes out as 6.
  return GameConfigFromText(text, config, nullptr);
}

}  // namespace koru
