/*
 * Runs the engine without a window. It parses an input script into ScriptedEvents, feeds them to
 * the InputDevice frame by frame, and advances a virtual millisecond clock that Present,
 * SleepMilliseconds and scripted lag move forward. The constructor sorts events by frame, and
 * PumpEvents walks them with a cursor plus a list of delayed releases. Present writes the
 * requested shots and snaps the clock to the next frame boundary. PumpAudio then mixes exactly as
 * many sample frames as the clock allows into the WAV writer.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/png_file.h"
#include "platform/text_encoding.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

namespace koru {
namespace {

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-0 octal, so "0x1C" reads as 28 and
// "010" as 8. Empty text, trailing characters as in "12a", and values beyond a billion either way
// are rejected, which also keeps the result inside int.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  *value = static_cast<int>(v);
  return true;
}

// Returns the mouse-button bit for a script name, or 0 for any other name. The parser treats 0 as
// "unknown button".
int ButtonBit(const std::string& name) {
  if (name == "left") return kMouseLeft;
  if (name == "right") return kMouseRight;
  if (name == "middle") return kMouseMiddle;
  return 0;
}

// Argument-count limits for one verb, counted after the frame and verb words. "type" and "drop"
// allow up to 99 words because their words are rejoined into one argument.
struct VerbShape {
  const char* verb;
  int minArgs;
  int maxArgs;
};

constexpr VerbShape kVerbs[] = {
    {"move", 2, 2},          {"press", 1, 1},   {"release", 1, 1}, {"click", 2, 2},
    {"wheel", 1, 1},         {"keydown", 1, 1}, {"keyup", 1, 1},   {"key", 1, 1},
    {"type", 1, 99},         {"menu", 1, 1},    {"drop", 1, 99},   {"focus", 1, 1},
    {"lag", 1, 1},           {"close", 0, 0},   {"scale", 1, 1},   {"pad", 1, 1},
    {"paddown", 1, 1},       {"padup", 1, 1},   {"axis", 2, 2},    {"padconnect", 0, 0},
    {"paddisconnect", 0, 0},
};

// Pad verbs that need an earlier padconnect. padconnect and paddisconnect are handled on their own
// in the connection check.
bool IsPadVerb(const std::string& verb) {
  return verb == "pad" || verb == "paddown" || verb == "padup" || verb == "axis";
}

// Space-separated names in enum order, used only in error messages to show the accepted spellings.
// The axis list shows only the table spellings, not the "lefttrigger" aliases.
std::string PadButtonList() {
  std::string list;
  for (int i = 0; i < kPadButtonCount; ++i) {
    list += std::string(i == 0 ? "" : " ") + PadButtonName(static_cast<PadButton>(i));
  }
  return list;
}

std::string PadAxisList() {
  std::string list;
  for (int i = 0; i < kPadAxisCount; ++i) {
    list += std::string(i == 0 ? "" : " ") + PadAxisName(static_cast<PadAxis>(i));
  }
  return list;
}

}  // namespace

// Resolution order is: the name table, matched case-insensitively so "esc" works; then F1 to F10
// by number; then a single letter or digit; and last a raw number. F11 and F12 come only from the
// table.
int ScanCodeFromName(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {
      {"RETURN", key::kReturn}, {"ENTER", key::kReturn},   {"ESCAPE", key::kEscape},
      {"ESC", key::kEscape},    {"SPACE", key::kSpace},    {"LSHIFT", key::kLShift},
      {"RSHIFT", key::kRShift}, {"LCTRL", key::kLControl}, {"RCTRL", key::kRControl},
      {"UP", key::kUp},         {"DOWN", key::kDown},      {"LEFT", key::kLeft},
      {"RIGHT", key::kRight},   {"PGUP", key::kPageUp},    {"PGDN", key::kPageDown},
      {"HOME", key::kHome},     {"END", key::kEnd},        {"BACK", key::kBack},
      {"TAB", key::kTab},       {"DELETE", key::kDelete},  {"INSERT", key::kInsert},
      {"F11", key::kF11},       {"F12", key::kF12},
  };
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& entry : kNames) {
    if (upper == entry.name) return entry.code;
  }
  // For "F5" the text "5" parses to 5, giving key::kF1 + 4. "F0" or "F13" fail the range, then
  // fail the final number check because of the leading F, and give -1.
  if (upper.size() >= 2 && upper[0] == 'F' && std::isdigit(static_cast<unsigned char>(upper[1]))) {
    int n = 0;
    if (ParseInt(upper.substr(1), &n) && n >= 1 && n <= 10) return key::kF1 + n - 1;
  }
  if (upper.size() == 1) {
    // Each letter's code sits at the same index in kLetterCodes, so the two arrays must stay
    // aligned.
    static const char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static const int kLetterCodes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                       0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                       0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (int i = 0; kLetters[i]; ++i) {
      if (upper[0] == kLetters[i]) return kLetterCodes[i];
    }
    // "1" to "9" are offsets from key::k1, so "3" gives key::k1 + 2. "0" maps separately to
    // key::k0.
    if (upper[0] >= '1' && upper[0] <= '9') return key::k1 + (upper[0] - '1');
    if (upper[0] == '0') return key::k0;
  }
  int code = 0;
  // A bare number such as "28" or "0x1c" is taken as the scan code when it lies in 1..255.
  // Anything else gives -1, which the parser reports as an unknown key.
  if (ParseInt(name, &code) && code > 0 && code < 256) return code;
  return -1;
}

// Works in two passes. The first turns each non-blank line into an event, checking its frame,
// verb, argument count and argument values. The second, after a stable sort by frame, replays
// padconnect and paddisconnect in play order to check pad use. On failure `events` keeps whatever
// was parsed so far.
bool ParseInputScript(const std::string& text, std::vector<ScriptedEvent>* events,
                      std::string* error) {
  events->clear();
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // Everything from '#' on is dropped before splitting, so a '#' inside type or drop text also
    // ends the line.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (parts.empty()) continue;
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    ScriptedEvent event;
    event.line = lineNumber;
    // Frames must be non-negative. "0x10" is accepted as frame 16 because ParseInt takes any base.
    if (!ParseInt(parts[0], &event.frame) || event.frame < 0) return fail("bad frame number");
    if (parts.size() < 2) return fail("missing verb");
    event.verb = parts[1];
    event.args.assign(parts.begin() + 2, parts.end());
    const VerbShape* shape = nullptr;
    for (const VerbShape& v : kVerbs) {
      if (event.verb == v.verb) shape = &v;
    }
    if (!shape) return fail("unknown verb '" + event.verb + "'");
    int n = static_cast<int>(event.args.size());
    if (n < shape->minArgs || n > shape->maxArgs)
      return fail("wrong argument count for " + event.verb);
    int value = 0;
    if (event.verb == "move" || event.verb == "click") {
      // Both coordinates must parse. Their values are thrown away here and read again in Apply.
      if (!ParseInt(event.args[0], &value) || !ParseInt(event.args[1], &value)) {
        return fail("bad position");
      }
    } else if (event.verb == "press" || event.verb == "release") {
      if (!ButtonBit(event.args[0])) return fail("unknown button '" + event.args[0] + "'");
    } else if (event.verb == "keydown" || event.verb == "keyup" || event.verb == "key") {
      if (ScanCodeFromName(event.args[0]) < 0) return fail("unknown key '" + event.args[0] + "'");
    } else if (event.verb == "wheel" || event.verb == "menu" || event.verb == "focus" ||
               event.verb == "lag") {
      if (!ParseInt(event.args[0], &value)) return fail("bad number");
      // Only lag is range-checked (0 to 60000 ms); wheel, menu and focus accept any integer
      // ParseInt allows.
      if (event.verb == "lag" && (value < 0 || value > 60000)) return fail("lag out of range");
    } else if (event.verb == "scale") {
      // atof gives 0 for non-numeric text, which the range check then rejects. The negated form
      // also rejects NaN.
      const double scale = std::atof(event.args[0].c_str());
      if (!(scale >= 0.1 && scale <= 16)) return fail("scale out of range (0.1 to 16)");
    } else if (event.verb == "pad" || event.verb == "paddown" || event.verb == "padup") {
      PadButton button;
      if (!PadButtonFromName(event.args[0], &button)) {
        return fail("unknown pad button '" + event.args[0] + "' (one of: " + PadButtonList() + ")");
      }
    } else if (event.verb == "axis") {
      PadAxis axis;
      if (!PadAxisFromName(event.args[0], &axis)) {
        return fail("unknown pad axis '" + event.args[0] + "' (one of: " + PadAxisList() + ")");
      }
      // Triggers have no negative half, so their lower bound is 0 while sticks go down to
      // kPadAxisMin. "axis triggerleft -5" fails but "axis leftx -5" passes.
      const bool trigger = axis == PadAxis::kTriggerLeft || axis == PadAxis::kTriggerRight;
      const int low = trigger ? 0 : kPadAxisMin;
      if (!ParseInt(event.args[1], &value)) return fail("bad axis value '" + event.args[1] + "'");
      if (value < low || value > kPadAxisMax) {
        return fail("axis value " + event.args[1] + " out of range for " + event.args[0] + " (" +
                    std::to_string(low) + " to " + std::to_string(kPadAxisMax) + ")");
      }
    } else if (event.verb == "type" || event.verb == "drop") {
      // The rest of the line, words joined by single blanks.
      std::string joined;
      // Words were split on any whitespace, so runs of blanks or tabs collapse. "type  hello
      // world" becomes the single argument "hello world".
      for (const std::string& a : event.args) joined += (joined.empty() ? "" : " ") + a;
      event.args = {joined};
    }
    events->push_back(event);
  }
  // Stable, so events of one frame keep script order. Sorting before the connection check makes it
  // follow play order, not file order: a padconnect written above a paddown of an earlier frame
  // still fails.
  std::stable_sort(
      events->begin(), events->end(),
      [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
  // The one pad of a headless run must be plugged in before it is used, and is plugged in or
  // out only once at a time, as a real pad would be.
  bool connected = false;
  for (const ScriptedEvent& e : *events) {
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(e.line) + ": " + why;
      return false;
    };
    if (e.verb == "padconnect") {
      if (connected) return fail("padconnect: the pad is already connected");
      connected = true;
    } else if (e.verb == "paddisconnect") {
      if (!connected) return fail("paddisconnect: no pad is connected");
      connected = false;
    } else if (IsPadVerb(e.verb) && !connected) {
      return fail(e.verb + ": no pad is connected (a padconnect line must come first)");
    }
  }
  return true;
}

// PumpEvents stops at the first event past its target frame, so the list must be in frame order.
// The stable sort keeps same-frame events in their given order.
HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  std::stable_sort(
      options_.events.begin(), options_.events.end(),
      [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
}

// Size and resizability mean nothing without a window. Until this is called, PumpEvents returns
// false.
bool HeadlessBackend::Open(int /*width*/, int /*height*/, const std::string& titleUtf8,
                           bool /*resizable*/) {
  open_ = true;
  title_ = titleUtf8;
  return true;
}

// Delivers every event due by the target frame: delayed releases first, then scripted events in
// order. Only the very first call, with presented_ 0, targets frame 0. Every later call targets
// presented_ + 1, so with presented_ at 3 the events of frame 4 and any earlier leftovers arrive.
bool HeadlessBackend::PumpEvents(InputDevice& input) {
  if (!open_) return false;
  // A frame's scripted lag is spent before its end-of-frame time is read.
  now_ += lagDue_;
  lagDue_ = 0;
  // Messages are processed at the end of a frame, so they carry the events of the next one;
  // the one pass before the first frame carries frame 0's.
  int target = presented_ + 1;
  if (presented_ == 0 && !pumpedBeforeFirstFrame_) {
    pumpedBeforeFirstFrame_ = true;
    target = 0;
  }
  std::vector<ScriptedEvent> due;
  // Due releases are collected before any is applied, so applying never modifies the list being
  // walked.
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (it->frame <= target) {
      due.push_back(*it);
      it = delayed_.erase(it);
    } else {
      ++it;
    }
  }
  // Releases go first. A "key X" on frame 5 followed by "keydown X" on frame 6 ends with X held,
  // because the delayed keyup lands before the new keydown.
  for (const ScriptedEvent& e : due) Apply(e, input);
  while (nextEvent_ < options_.events.size() && options_.events[nextEvent_].frame <= target) {
    Apply(options_.events[nextEvent_++], input);
  }
  // False once a close event has been applied.
  return !input.closeRequested;
}

// ParseInt results are not checked here, so an argument that does not parse leaves 0. The pad
// verbs look names up again and return quietly on a miss. click, key and pad queue their release
// in delayed_ at e.frame + 1, keeping the source line.
void HeadlessBackend::Apply(const ScriptedEvent& e, InputDevice& input) {
  int a = 0, b = 0;
  const std::string& verb = e.verb;
  if (verb == "move" || verb == "click") {
    ParseInt(e.args[0], &a);
    ParseInt(e.args[1], &b);
    input.mouseX = a;
    input.mouseY = b;
    if (verb == "click") {
      // The left button is down for one frame; the queued release lifts it in the next.
      input.mouseButtons |= kMouseLeft;
      delayed_.push_back(ScriptedEvent{e.frame + 1, "release", {"left"}, e.line});
    }
  } else if (verb == "press") {
    input.mouseButtons |= ButtonBit(e.args[0]);
  } else if (verb == "release") {
    input.mouseButtons &= ~ButtonBit(e.args[0]);
  } else if (verb == "wheel") {
    ParseInt(e.args[0], &a);
    input.wheelNotches += a;
  } else if (verb == "keydown" || verb == "key") {
    int code = ScanCodeFromName(e.args[0]);
    // The key's byte is 0x80 while held and is set back to 0 by keyup.
    input.keys[static_cast<size_t>(code)] = 0x80;
    if (verb == "key") delayed_.push_back(ScriptedEvent{e.frame + 1, "keyup", e.args, e.line});
  } else if (verb == "keyup") {
    input.keys[static_cast<size_t>(ScanCodeFromName(e.args[0]))] = 0;
  } else if (verb == "type") {
    std::string cp932;
    // Script text is UTF-8 and is converted to CP932 before the engine sees it. Several type
    // events within one pump concatenate.
    Utf8ToCp932(e.args[0], &cp932);
    input.typedText += cp932;
  } else if (verb == "menu") {
    ParseInt(e.args[0], &a);
    input.menuPicks.push_back(a);
  } else if (verb == "drop") {
    std::string cp932;
    Utf8ToCp932(e.args[0], &cp932);
    input.droppedFiles.push_back(cp932);
  } else if (verb == "focus") {
    ParseInt(e.args[0], &a);
    input.active = a != 0;
  } else if (verb == "lag") {
    ParseInt(e.args[0], &a);
    // Several lags landing in one pump add up. They are charged to the clock at the start of the
    // next PumpEvents.
    lagDue_ += static_cast<uint32_t>(a);
  } else if (verb == "close") {
    input.closeRequested = true;
  } else if (verb == "scale") {
    // The value was range-checked by the parser (0.1 to 16). SetWindowScale accepts anything above
    // 0 up to 16.
    scale_ = std::atof(e.args[0].c_str());
  } else if (verb == "pad" || verb == "paddown" || verb == "padup") {
    PadButton button;
    if (!PadButtonFromName(e.args[0], &button)) return;
    // pad and paddown set 1 and padup sets 0.
    input.pad.buttons[static_cast<size_t>(button)] = verb == "padup" ? 0 : 1;
    if (verb == "pad") delayed_.push_back(ScriptedEvent{e.frame + 1, "padup", e.args, e.line});
  } else if (verb == "axis") {
    PadAxis axis;
    if (!PadAxisFromName(e.args[0], &axis)) return;
    ParseInt(e.args[1], &a);
    // Clamped into the int16 range before narrowing, so the cast cannot wrap.
    input.pad.axes[static_cast<size_t>(axis)] =
        static_cast<int16_t>(std::clamp(a, kPadAxisMin, kPadAxisMax));
  } else if (verb == "padconnect") {
    // Both connect and disconnect clear buttons and axes, so nothing stays held across a replug.
    input.pad.ReleaseAll();
    input.pad.connected = true;
    ++input.pad.connections;
  } else if (verb == "paddisconnect") {
    input.pad.ReleaseAll();
    input.pad.connected = false;
  }
}

// Only recorded, for the Fullscreen, WindowX and WindowY getters.
bool HeadlessBackend::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  return true;
}

void HeadlessBackend::MoveWindowTo(int x, int y) {
  windowX_ = x;
  windowY_ = y;
}

void HeadlessBackend::SetWindowScale(double scale) {
  if (scale > 0 && scale <= 16) scale_ = scale;
}

// With a 1280x1024 desktop the list is 640x480, 800x600, 1024x768, 1280x720, 1280x960 and then
// 1280x1024. Each mode is reported at 32 bits.
std::vector<DisplayMode> HeadlessBackend::DisplayModes() {
  // The common sizes up to the desktop's, and the desktop's own.
  static const int kSizes[][2] = {{640, 480},  {800, 600},  {1024, 768}, {1280, 720},
                                  {1280, 960}, {1366, 768}, {1600, 900}, {1920, 1080}};
  std::vector<DisplayMode> modes;
  for (const auto& size : kSizes) {
    if (size[0] <= options_.desktopWidth && size[1] <= options_.desktopHeight) {
      modes.push_back(DisplayMode{size[0], size[1], 32});
    }
  }
  modes.push_back(DisplayMode{options_.desktopWidth, options_.desktopHeight, 32});
  return modes;
}

void HeadlessBackend::OpenAddress(const std::string& address) {
  std::fprintf(stderr, "web: %s\n", address.c_str());
  opened_.push_back(address);
}

void HeadlessBackend::Present(const uint32_t* pixels, int width, int height,
                              const WindowMenu& /*menu*/) {
#ifdef __EMSCRIPTEN__
  // The virtual clock needs no waiting, but a page must stay responsive between frames.
  BrowserYield();
#endif
  // Shots whose frame equals the count presented so far are written, so shot frames count from 0
  // and several may share a frame. Failures are kept rather than ending the run.
  for (const HeadlessShot& shot : options_.shots) {
    if (shot.frame != presented_) continue;
    std::string error;
    if (WritePng(shot.path, pixels, width, height, false, &error)) {
      written_.push_back(shot.path);
    } else {
      shotErrors_.push_back(error);
    }
  }
  ++presented_;
  // Wait for the next vertical blank of the virtual display.
  uint32_t period = static_cast<uint32_t>(options_.frameMilliseconds);
  // Rounds up to the next multiple even when already on one. With 16 ms, a clock at 20 moves to
  // 32, and one at 32 moves to 48. A 30 ms lag from 16 gives 46, presented at 48.
  now_ = (now_ / period + 1) * period;
  // Mixing after each present keeps the WAV in step with the virtual clock.
  PumpAudio();
}

bool HeadlessBackend::NextFrameSeen() {
  // The frame about to be drawn is numbered presented_, the same index Present matches shots
  // against.
  if (!options_.drawOnlyShotFrames) return true;
  return std::any_of(options_.shots.begin(), options_.shots.end(),
                     [this](const HeadlessShot& shot) { return shot.frame == presented_; });
}

void HeadlessBackend::SleepMilliseconds(int ms) {
  // Zero or negative waits leave the clock alone but still pump audio.
  if (ms > 0) now_ += static_cast<uint32_t>(ms);
  PumpAudio();
}

// [SECTION] The virtual audio device

bool HeadlessBackend::OpenAudio(AudioSource* source, std::string* why) {
  // Always true. A WAV file that cannot be opened is recorded in audioErrors_ and `why`, and sound
  // keeps being mixed into no file.
  audio_ = source;
  // Sound starts at the moment the device opens.
  audioFrames_ = uint64_t(now_) * kAudioRate / 1000;
  // An already open writer is kept, so reopening the device appends to the same file.
  if (!options_.audioOutPath.empty() && !wav_.IsOpen()) {
    std::string error;
    if (!wav_.Open(options_.audioOutPath, &error)) {
      audioErrors_.push_back(error);
      if (why) *why = error;
    }
  }
  return true;
}

// Mixes up to the current time before dropping the source, then finishes the WAV, which renames it
// into place.
void HeadlessBackend::CloseAudio() {
  PumpAudio();
  audio_ = nullptr;
  if (wav_.IsOpen()) {
    std::string error;
    if (!wav_.Finish(&error)) audioErrors_.push_back(error);
  }
}

void HeadlessBackend::PumpAudio() {
  if (!audio_) return;
  // due is computed from the total time on each call, so the flooring never accumulates. At 1 ms
  // due is 44, at 10 ms 441.
  const uint64_t due = uint64_t(now_) * kAudioRate / 1000;
  while (audioFrames_ < due) {
    // Mixed in chunks of at most 4096 frames. The buffer holds two int16 samples per frame, for
    // stereo.
    const int n = static_cast<int>(std::min<uint64_t>(due - audioFrames_, 4096));
    audioBuffer_.resize(size_t(n) * 2);
    audio_->Mix(audioBuffer_.data(), n);
    wav_.Write(audioBuffer_.data(), size_t(n));
    audioFrames_ += uint64_t(n);
  }
}

void HeadlessBackend::DesktopSize(int* width, int* height) {
  if (width) *width = options_.desktopWidth;
  if (height) *height = options_.desktopHeight;
}

// Adds the elapsed virtual seconds with one carry per field, enough when the fixed time's fields
// are in range. From 12:59:50, 15 seconds give second 65, which carries to second 5, minute 0,
// hour 13. The elapsed hours are taken modulo 12, hours wrap at 24, and the date never changes.
LocalDateTime HeadlessBackend::Now() {
  LocalDateTime t = options_.fixedTime;
  // The fixed date moves on with the virtual clock, so saves made seconds apart still differ.
  uint32_t seconds = now_ / 1000;
  t.second += static_cast<int>(seconds % 60);
  t.minute += static_cast<int>((seconds / 60) % 60);
  t.hour += static_cast<int>((seconds / 3600) % 12);
  if (t.second >= 60) t.second -= 60, ++t.minute;
  if (t.minute >= 60) t.minute -= 60, ++t.hour;
  if (t.hour >= 24) t.hour -= 24;
  return t;
}

// True while a scripted event is unconsumed or a queued release has not been applied yet.
bool HeadlessBackend::MoreInputPending() {
  return nextEvent_ < options_.events.size() || !delayed_.empty();
}

}  // namespace koru
